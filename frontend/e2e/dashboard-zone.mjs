// The dashboard with the browser in another time zone than the program: the program runs in UTC
// while the browser stays in Europe/Warsaw (an hour apart in winter, two in summer). The shift card
// and the order chart's working hours both read the program's clock: every time the shift card
// shows is one of the seller's working-hour bounds, and the chart's working hours are those of
// the program's weekday. Screenshots in both themes.
import assert from "node:assert/strict";
import { invoke } from "./courier-tabs.mjs";

const TIME = /\b\d{2}:\d{2}\b/g;

/** The weekday (1 = Monday … 7 = Sunday) of an instant in UTC. */
function utcWeekday(instant) {
  return ((instant.getUTCDay() + 6) % 7) + 1;
}

async function openDashboard(page, theme) {
  await page.evaluate((t) => localStorage.setItem("vestrano:theme", t), theme);
  await page.evaluate(() => (window.location.hash = "#/dashboard"));
  await page.reload();
  await page.getByTestId("shift-card").waitFor();
  await page.getByTestId("work-hours").waitFor();
  // The program's offset arrives after the first answers; the card renders again then.
  await page.waitForTimeout(1000);
}

async function checkAgree(page, workHours) {
  const enabled = workHours.filter((w) => w.enabled);
  const bounds = new Set(enabled.flatMap((w) => [w.start, w.end]));
  const today = workHours.find((w) => w.weekday === utcWeekday(new Date()) && w.enabled);
  const legend = (await page.getByTestId("work-hours").textContent()).trim();
  if (today) assert.equal(legend, `Godziny pracy ${today.start}–${today.end}`, "the chart's working hours are not the program's weekday's");
  else assert.equal(legend, "Dziś bez godzin pracy", `the program's weekday has no working hours, the chart reads: ${legend}`);

  const card = await page.getByTestId("shift-card").innerText();
  const shown = card.match(TIME) ?? [];
  // Every time of the card is a working-hour bound, except "Liczymy od …", the start of the count.
  const since = /Liczymy od .*$/m.exec(card)?.[0] ?? "";
  const bound = shown.filter((time) => !since.includes(time));
  assert.ok(bound.length > 0 || enabled.length === 0, `the shift card shows no time: ${card}`);
  for (const time of bound) assert.ok(bounds.has(time), `the shift card shows ${time}, not one of the working hours ${[...bounds].join(", ")}:\n${card}`);
  if (today) {
    // Before, during and after the shift on the program's clock, not the browser's.
    const nowUtc = new Date();
    const minutes = nowUtc.getUTCHours() * 60 + nowUtc.getUTCMinutes();
    const toMinutes = (hhmm) => Number(hhmm.slice(0, 2)) * 60 + Number(hhmm.slice(3));
    const [start, end] = [toMinutes(today.start), toMinutes(today.end)];
    // A minute either side of a bound may fall either way while the page renders.
    if (Math.abs(minutes - start) > 1 && Math.abs(minutes - end) > 1) {
      const heading = minutes < start ? `Zmiana zaczyna się o ${today.start}` : minutes < end ? `Pracujesz do ${today.end}` : "Po godzinach pracy";
      assert.ok(card.includes(heading), `the shift card does not read "${heading}" on the program's clock:\n${card}`);
    }
  }
}

/**
 * Starts the program again in UTC, opens its dashboard in a new tab of the browser (in
 * Europe/Warsaw) and checks that the shift card and the chart agree, in both themes.
 */
export async function dashboardInProgramZone(context, shot, { restartInZone }) {
  const launch = await restartInZone("UTC");
  const page = await context.newPage();
  try {
    await page.setViewportSize({ width: 1480, height: 1100 });
    await page.goto(launch);
    await page.getByRole("navigation").getByRole("button", { name: "Zamówienia" }).waitFor();
    assert.equal(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone), "Europe/Warsaw");
    const clock = await page.evaluate(async () => (await fetch("/program-clock.json")).json());
    assert.equal(clock.utcOffsetMinutes, 0, `the program's offset: ${JSON.stringify(clock)}`);
    const browserOffset = await page.evaluate(() => -new Date().getTimezoneOffset());
    assert.notEqual(browserOffset, 0, "the browser's zone is the program's: nothing would be checked");

    const settings = await invoke(page, "get_dashboard_settings");
    for (const theme of ["light", "dark"]) {
      await openDashboard(page, theme);
      await checkAgree(page, settings.workHours);
      await shot(page, `dashboard-program-utc-${theme}.png`);
    }
  } finally {
    await page.close();
  }
}
