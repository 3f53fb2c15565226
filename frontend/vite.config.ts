import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The build output in dist/ is embedded into the program's file table at C++ build time.
// `npm run dev` serves the pages from Vite and forwards the WebSocket, the asset route and the map settings
// to a running program (VESTRANO_DEV_ORIGIN, http://127.0.0.1:1421 by default).
const programOrigin = process.env.VESTRANO_DEV_ORIGIN ?? "http://127.0.0.1:1421";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    manifest: true,
    rolldownOptions: {
      output: {
        // The libraries every screen needs go into chunks of their own, so that no chunk grows past Vite's
        // 500 kB warning and a change of the app's own code leaves the library chunks' names alone.
        codeSplitting: {
          groups: [
            { name: "react", test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/, priority: 2 },
            { name: "libraries", test: /node_modules[\\/](react-router|i18next|react-i18next|zustand|use-sync-external-store)[\\/]/, priority: 1 },
          ],
        },
      },
    },
  },
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
    proxy: {
      "/ws": { target: programOrigin, ws: true },
      "/asset/": { target: programOrigin },
      "/map-config.json": { target: programOrigin },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    // Screen tests render whole screens on jsdom several times; on a heavily loaded machine the
    // orders search test took over 20 s, far past the default 5 s, and a courier screen test 25 s
    // beside two busy loops per core. One bound for every test: none sets a tighter one.
    testTimeout: 60000,
    // The same bound for the set-up and tear-down around a test (their own default is 10 s).
    hookTimeout: 60000,
  },
});
