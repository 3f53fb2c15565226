import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { resetUpdateCheckForTests } from "../server/updates";

// Role queries on jsdom compute styles for every candidate element, and a full screen's first
// render takes seconds on a busy two-core machine: findBy/waitFor wait up to 5 s for the state
// they look for instead of the default 1 s.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  resetUpdateCheckForTests();
  localStorage.clear();
  sessionStorage.clear();
});
