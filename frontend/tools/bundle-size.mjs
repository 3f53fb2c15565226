// Measures the compressed script of the first screen: the entry chunk and every chunk it
// imports statically, compressed with gzip and Brotli. The budget is for the compressed size
// (what the program serves); the raw size is printed for reference only. Says plainly whether
// the build is within the budget, and fails the build when it is not.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";

const BUDGET = 400 * 1024;
const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../dist");
const manifestDir = path.join(dist, ".vite");
const manifest = JSON.parse(fs.readFileSync(path.join(manifestDir, "manifest.json"), "utf8"));
// The manifest is for this measurement only; it is not one of the program's files.
fs.rmSync(manifestDir, { recursive: true, force: true });

const entry = Object.keys(manifest).find((key) => manifest[key].isEntry);
const files = new Set();
(function walk(key) {
  const chunk = manifest[key];
  if (!chunk || files.has(chunk.file)) return;
  files.add(chunk.file);
  for (const imported of chunk.imports ?? []) walk(imported);
})(entry);

let raw = 0;
let gzip = 0;
let brotli = 0;
for (const file of files) {
  const bytes = fs.readFileSync(path.join(dist, file));
  raw += bytes.length;
  gzip += zlib.gzipSync(bytes, { level: 9 }).length;
  brotli += zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const within = gzip <= BUDGET && brotli <= BUDGET;
console.log(`first screen script: ${[...files].join(", ")}`);
console.log(
  `first screen script ${within ? "within" : "OVER"} its budget: ${kb(gzip)} gzip, ${kb(brotli)} brotli ` +
    `(budget ${kb(BUDGET)} compressed; ${kb(raw)} before compression)`,
);
if (!within) {
  console.error(`the first screen's compressed script is over its ${kb(BUDGET)} budget: load more of it lazily`);
  process.exit(1);
}
