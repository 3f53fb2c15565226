// Accessibility check of every screen the run visits: axe-core (the pinned npm package) is put into
// the page and run on the whole document each time the run takes a screenshot, so every screen is
// checked in the theme and state it is shown in. A critical or serious finding fails the run, and so
// does a finding of the lesser rules that were mended once (so that they stay mended); all findings
// are gathered first, so one run lists every screen's faults.
import fs from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const AXE_SOURCE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const FAILING = new Set(["critical", "serious"]);
// Moderate and minor rules that every screen passes: the headings of each page start with one
// first-level heading and go down one level at a time, and every table header cell has a name.
const FAILING_RULES = new Set(["heading-order", "page-has-heading-one", "empty-table-header"]);
const fails = (finding) => FAILING.has(finding.impact) || FAILING_RULES.has(finding.rule);

/** Runs axe-core on the page as it is now; the findings that fail the run, described. */
async function audit(page) {
  // Evaluated through the browser's debugging protocol: the page's script policy allows only its own files.
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(AXE_SOURCE);
  const result = await page.evaluate(() =>
    window.axe.run(document, { resultTypes: ["violations"], rules: { region: { enabled: false } } }),
  );
  return result.violations
    .map((v) => ({
      rule: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.slice(0, 8).map((n) => `${n.target.join(" ")}${n.failureSummary ? ` — ${n.failureSummary.replace(/\s+/g, " ")}` : ""}`),
      more: Math.max(0, v.nodes.length - 8),
    }));
}

/**
 * Checks the page, and every page later handed to `watch`, at each of its screenshots. `finish()`
 * throws when anything failing was found, naming the screenshot (screen and theme), the rule and
 * the elements.
 */
export function checkAccessibilityAtScreenshots(page) {
  const findings = [];
  // Other moderate and minor findings do not fail the run; they are counted in its summary.
  const lesser = [];
  let checked = 0;
  const watch = (watched) => {
    const screenshot = watched.screenshot.bind(watched);
    watched.screenshot = async (options = {}) => {
      // Transitions are run to their end first, so that the picture and the check show the state
      // the screen settles in, not a colour half-way through a change.
      const image = await screenshot({ animations: "disabled", ...options });
      const where = options.path ? options.path.split("/").pop() : watched.url();
      try {
        checked += 1;
        for (const finding of await audit(watched)) (fails(finding) ? findings : lesser).push({ where, ...finding });
      } catch (error) {
        // A page that navigates away during the check is checked at its next screenshot.
        if (!/Execution context was destroyed|navigation/i.test(String(error))) throw error;
      }
      return image;
    };
  };
  watch(page);
  return {
    findings,
    watch,
    finish() {
      const byRule = new Map();
      for (const f of lesser) byRule.set(`${f.impact} ${f.rule}`, (byRule.get(`${f.impact} ${f.rule}`) ?? new Set()).add(f.where));
      const summary = [...byRule].map(([rule, where]) => `${rule} (${where.size} screenshot(s): ${[...where].slice(0, 4).join(", ")}${where.size > 4 ? ", …" : ""})`);
      console.log(`e2e: axe-core checked ${checked} screenshot(s): ${findings.length} failing finding(s)${summary.length ? `; other moderate or minor: ${summary.join("; ")}` : ""}`);
      if (findings.length === 0) return;
      const text = findings
        .map((f) => `  ${f.where}: ${f.impact} ${f.rule} (${f.help})\n${f.nodes.map((n) => `      ${n}`).join("\n")}${f.more ? `\n      … and ${f.more} more` : ""}`)
        .join("\n");
      throw new Error(`axe-core found ${findings.length} accessibility fault(s) (critical or serious, or of ${[...FAILING_RULES].join(", ")}):\n${text}`);
    },
  };
}
