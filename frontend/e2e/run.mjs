// End-to-end run against the real program and the fake vendor server.
//   npm run e2e -- [--build-dir <cmake build dir>]
// Finds the `vestrano` and `vestrano-fakes` executables (VESTRANO_BIN / VESTRANO_FAKES_BIN, or the
// build dir), builds the front end and relinks the program so that it embeds this build, starts
// both on 127.0.0.1 with a fresh data directory, and drives Debian's Chromium through the
// sign-in scenario. Without the executables, or when the program answers that a command the
// scenario needs is not there, it says so and skips; under CI=true both are failures, so that
// CI never passes without running the scenario.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { MissingCommand, runScenario } from "./scenario.mjs";
import { WAIT_MS } from "./waits.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, "..");
const root = path.resolve(frontend, "..");
const CHROMIUM = process.env.VESTRANO_CHROMIUM ?? "/usr/bin/chromium";
const IN_CI = /^(true|1)$/i.test(process.env.CI ?? "");

/** Something the run needs is missing: a skip on a developer's machine, a failure in CI. */
function skipOrFail(reason) {
  if (IN_CI) {
    console.error(`e2e: FAILED — ${reason} (CI=true: a missing part fails the run instead of skipping it)`);
    return 1;
  }
  console.log(`e2e: SKIPPED — ${reason}`);
  return 0;
}

function argValue(name) {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : undefined;
}

function findBinaries() {
  if (process.env.VESTRANO_BIN && process.env.VESTRANO_FAKES_BIN) {
    return {
      app: process.env.VESTRANO_BIN,
      fakes: process.env.VESTRANO_FAKES_BIN,
      seed: process.env.VESTRANO_SEED_BIN,
      sql: process.env.VESTRANO_SQL_BIN,
      buildDir: argValue("--build-dir"),
    };
  }
  const candidates = [];
  const given = argValue("--build-dir");
  if (given) candidates.push(path.resolve(given));
  const buildRoot = path.join(root, "build");
  if (fs.existsSync(buildRoot)) {
    for (const name of ["test", "dev", ...fs.readdirSync(buildRoot)]) candidates.push(path.join(buildRoot, name));
  }
  for (const dir of candidates) {
    const app = path.join(dir, "src/app/vestrano");
    const fakes = path.join(dir, "tests/fakes/vestrano-fakes");
    const seed = path.join(dir, "bench/dashboard/vestrano-dashboard-seed");
    const sql = path.join(dir, "tests/fakes/vestrano-sql");
    if (isExecutable(app) && isExecutable(fakes)) return { app, fakes, seed, sql, buildDir: dir };
  }
  return null;
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * The program's state for the message of a failed run: the end of its log and the rows of the
 * work that runs in the background (multi-listing jobs and their base offers' pictures).
 */
function programState(work) {
  const lines = [];
  const logs = fs.readdirSync(work).filter((n) => /^vestrano.*\.log$/.test(n));
  logs.sort((a, b) => fs.statSync(path.join(work, b)).mtimeMs - fs.statSync(path.join(work, a)).mtimeMs);
  if (logs.length > 0) {
    const text = fs.readFileSync(path.join(work, logs[0]), "utf8").trimEnd().split("\n");
    lines.push(`the end of ${logs[0]}:`, ...text.slice(-40));
  }
  const database = path.join(work, "data", "vestrano.sqlite3");
  const queries = [
    ["multi-listing jobs (id|status|total|done)", "SELECT id, status, total, done FROM multi_listing_jobs ORDER BY id"],
    ["their offers (id|job|template|status|pictures ready)",
      "SELECT id, job_id, template_offer_id, status, assets_ready FROM offers WHERE job_id IS NOT NULL ORDER BY id"],
  ];
  for (const [what, sql] of queries) {
    const read = spawnSync("sqlite3", ["-readonly", "-cmd", ".timeout 10000", database, sql], { encoding: "utf8" });
    lines.push(`${what}: ${read.status === 0 ? read.stdout.trim().replace(/\n/g, "; ") || "none" : read.stderr.trim()}`);
  }
  return lines.join("\n");
}

function step(command, args, options = {}) {
  const result = spawnSync(command, args, { stdio: "inherit", ...options });
  if (result.status !== 0) throw new Error(`${command} ${args.join(" ")} failed with ${result.status}`);
}

/** The compile jobs the machine's cores and free memory allow, as scripts/build-jobs tells them. */
function buildJobs() {
  const result = spawnSync(path.join(root, "scripts/build-jobs"), [], { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"] });
  const jobs = result.status === 0 ? result.stdout.trim() : "";
  if (!/^[1-9][0-9]*$/.test(jobs)) throw new Error(`scripts/build-jobs answered "${jobs}" (status ${result.status})`);
  return jobs;
}

/** Starts a process and resolves with it once `pattern` appears in its output. */
function startProcess(name, command, args, env, pattern, logFile) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    const log = fs.createWriteStream(logFile);
    let output = "";
    const timer = setTimeout(() => {
      reject(new Error(`${name} did not print ${pattern} within ${WAIT_MS / 1000} s; its output so far:\n${output.slice(-2000)}\n(whole: ${logFile})`));
    }, WAIT_MS);
    const onData = (chunk) => {
      log.write(chunk);
      output += chunk.toString();
      const match = pattern.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve({ child, match, output: () => output });
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${name} exited with ${code} before it was ready; see ${logFile}`));
    });
  });
}

async function main() {
  const binaries = findBinaries();
  // The step times of this run, for scripts/test-report; none from an earlier run stays behind.
  const stepsFile = binaries?.buildDir ? path.join(binaries.buildDir, "e2e-steps.json") : null;
  if (stepsFile) fs.rmSync(stepsFile, { force: true });
  if (!binaries) {
    return skipOrFail(
      "the `vestrano` and `vestrano-fakes` executables are not built yet (looked in build/*/src/app and build/*/tests/fakes)",
    );
  }
  if (!fs.existsSync(CHROMIUM)) {
    console.error(`e2e: ${CHROMIUM} is missing; install Debian's chromium package (scripts/packages/frontend.txt).`);
    return 1;
  }

  if (process.env.VESTRANO_E2E_NO_BUILD !== "1") {
    console.log("e2e: building the front end and embedding it into the program");
    // Built again only when its sources or lock file changed since the last build.
    step(path.join(root, "scripts/build-frontend"), []);
    if (binaries.buildDir) {
      // Configure again: the file table takes dist/ only when it existed at configure time.
      step("cmake", ["-S", root, "-B", binaries.buildDir], { stdio: ["ignore", "ignore", "inherit"] });
      const jobs = buildJobs();
      console.log(`e2e: ${jobs} compile jobs (VESTRANO_BUILD_JOBS sets another number)`);
      step("cmake", ["--build", binaries.buildDir, "-j", jobs, "--target", "vestrano", "vestrano-fakes", "vestrano-dashboard-seed", "vestrano-sql"]);
    }
  }

  const work = fs.mkdtempSync(path.join(os.tmpdir(), "vestrano-e2e-"));
  const children = [];
  try {
    const baseEnv = { ...process.env };
    delete baseEnv.DISPLAY;
    delete baseEnv.WAYLAND_DISPLAY;

    const fakes = await startProcess(
      "vestrano-fakes",
      binaries.fakes,
      ["--vendor-port", "0", "--key-dir", path.join(work, "keys"), "--lapsed-account", "--fault-control"],
      baseEnv,
      /VESTRANO_HEALTH_PROBES=.*\n/,
      path.join(work, "fakes.log"),
    );
    children.push(fakes.child);
    const fakeEnv = {};
    for (const line of fakes.output().split("\n")) {
      const m = /^(VESTRANO_[A-Z_]+)=(.*)$/.exec(line.trim());
      if (m) fakeEnv[m[1]] = m[2];
    }

    // The demo seller's order history, written into the data folder's database before the
    // program starts (a test fixture; the program itself has no such command).
    if (!binaries.seed || !isExecutable(binaries.seed)) throw new Error("vestrano-dashboard-seed is not built (bench/dashboard)");
    fs.mkdirSync(path.join(work, "data"), { recursive: true });
    // The steps write rows whose triggers fold text or fill a full-text index through the
    // program's own connection (the sqlite3 shell has neither its functions nor its tokenizer).
    if (!binaries.sql || !isExecutable(binaries.sql)) throw new Error("vestrano-sql is not built (tests/fakes)");
    process.env.VESTRANO_SQL_BIN = binaries.sql;
    step(binaries.seed, [path.join(work, "data", "vestrano.sqlite3"), "6000"], { env: { ...baseEnv, TZ: "Europe/Warsaw" } });

    const port = await freePort();
    const home = path.join(work, "home");
    fs.mkdirSync(home, { recursive: true });
    const browserLog = path.join(work, "browser.log");
    const appEnv = {
      ...baseEnv,
      ...fakeEnv,
      HOME: home,
      XDG_DATA_HOME: path.join(home, ".local/share"),
      XDG_CONFIG_HOME: path.join(home, ".config"),
      XDG_CACHE_HOME: path.join(home, ".cache"),
      VESTRANO_DATA_DIR: path.join(work, "data"),
      TZ: "Europe/Warsaw",
      VESTRANO_PORT: String(port),
      VESTRANO_E2E_BROWSER_LOG: browserLog,
      PATH: `${path.join(here, "bin")}:${process.env.PATH}`,
    };
    const launch = async (logName, env = appEnv) => {
      const app = await startProcess("vestrano", binaries.app, ["--no-browser"], env, /Vestrano: (http:\/\/127\.0\.0\.1:\d+\/\S*)/, path.join(work, logName));
      children.push(app.child);
      return { child: app.child, startUrl: app.match[1] };
    };
    let app = await launch("vestrano.log");
    const startUrl = app.startUrl;
    console.log(`e2e: program at ${startUrl.replace(/launch=[^&]+/, "launch=…")}`);

    const stop = async () => {
      const exited = new Promise((resolve) => app.child.once("exit", resolve));
      app.child.kill("SIGTERM");
      await exited;
    };
    await runScenario({
      chromium: CHROMIUM,
      startUrl,
      userDataDir: path.join(work, "chromium"),
      screenshots: path.join(here, "screenshots"),
      browserLog,
      // The page-state steps stop the program under the page and start it again on the same data folder.
      stopProgram: stop,
      startProgram: async () => {
        app = await launch("vestrano-2.log");
        return app.startUrl;
      },
      // The program again in another time zone than the browser's.
      restartInZone: async (zone) => {
        await stop();
        app = await launch("vestrano-zone.log", { ...appEnv, TZ: zone });
        return app.startUrl;
      },
      // The program again, where the system's opener fails as on a machine without a display.
      restartWithFailingOpener: async () => {
        await stop();
        app = await launch("vestrano-no-display.log", { ...appEnv, PATH: `${path.join(here, "bin-no-display")}:${process.env.PATH}` });
        return app.startUrl;
      },
      downloads: path.join(work, "downloads"),
      stepsFile,
      // Where the fakes listen (the steps that hold a fake's reply reach it there).
      fakes: fakeEnv,
    });
    console.log("e2e: passed");
    fs.rmSync(work, { recursive: true, force: true });
    return 0;
  } catch (error) {
    if (error instanceof MissingCommand) {
      fs.rmSync(work, { recursive: true, force: true });
      return skipOrFail(`${error.message}; the sign-in scenario runs once it is there`);
    }
    console.error(`e2e: FAILED: ${error?.stack ?? error}`);
    if (fs.existsSync(path.join(work, "data"))) {
      try {
        console.error(`e2e: the program then:\n${programState(work)}`);
      } catch (e) {
        console.error(`e2e: the program's state could not be read: ${e.message}`);
      }
    }
    console.error(`e2e: logs kept in ${work}`);
    return 1;
  } finally {
    for (const child of children.reverse()) {
      if (child.exitCode === null) child.kill("SIGTERM");
    }
  }
}

process.exitCode = await main();
