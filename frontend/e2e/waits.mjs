// How long the end-to-end run waits for what it needs: a screen, a text, a command's answer, a row
// in the database. Every wait ends as soon as its event comes, so the bound only says when to give
// up; it lies far above the normal time of any step (seconds) so that a slow or overloaded machine
// makes the run slower, never red. The run's pages take it as their default time-out.
export const WAIT_MS = 180_000;

/**
 * Polls `read` until `done(value)` holds, then gives the value; gives up after WAIT_MS with an
 * error that names what was awaited (`what`) and the last value read.
 */
export async function waitUntil(what, read, done = Boolean, pauseMs = 100) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > deadline) {
      throw new Error(`waited ${WAIT_MS / 1000} s for ${what}; last seen: ${JSON.stringify(value)}`);
    }
    await new Promise((r) => setTimeout(r, pauseMs));
  }
}
