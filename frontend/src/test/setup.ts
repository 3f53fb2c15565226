import { cleanup, configure } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { resetUpdateCheckForTests } from "../server/updates";
import { resetPressGraceForTests } from "../controls/pressGrace";
import { installMovedClock, movedNow } from "./clock";

// Role queries on jsdom compute styles for every candidate element, and a full screen's first
// render takes seconds on a busy two-core machine, over five on a machine loaded twice over:
// findBy/waitFor wait up to 15 s for the state they look for instead of the default 1 s.
configure({ asyncUtilTimeout: 15000 });

// VESTRANO_TEST_NOW moves the clock of every test (see ./clock.ts): CI runs the suite once more with
// it set, so that a test that wrote a date that only holds today fails on any day.
// Before each test, since vi.useRealTimers in a test before puts the real clock back.
const moved = movedNow(process.env.VESTRANO_TEST_NOW);
if (moved) {
  const offset = moved.getTime() - Date.now();
  beforeEach(() => installMovedClock(offset));
}

afterEach(() => {
  cleanup();
  resetUpdateCheckForTests();
  // A press at the end of one test is no press just made for the next one's first screen.
  resetPressGraceForTests();
  localStorage.clear();
  sessionStorage.clear();
});
