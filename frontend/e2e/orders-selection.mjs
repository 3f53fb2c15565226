// From the orders list to sent parcels: select orders delivered to a parcel locker, look at an
// order's items, hand the orders to the courier screen, send one parcel per order through the
// ShipX fake, and find the labels and the sent state on the orders. Screenshots in both themes.
import assert from "node:assert/strict";
import { waitUntil } from "./waits.mjs";
import path from "node:path";

/** Calls a program command over the page's own WebSocket (the session cookie goes along). */
function invoke(page, cmd, args = {}) {
  return page.evaluate(
    ({ cmd, args }) =>
      new Promise((resolve, reject) => {
        const ws = new WebSocket(`ws://${location.host}/ws`);
        const id = 900000 + Math.floor(Math.random() * 99999);
        ws.onopen = () => ws.send(JSON.stringify({ t: "invoke", id, cmd, args }));
        ws.onmessage = (m) => {
          const msg = JSON.parse(String(m.data));
          if (msg.t !== "result" || msg.id !== id) return;
          ws.close();
          if (msg.ok) resolve(msg.data);
          else reject(new Error(`${cmd}: ${msg.error}`));
        };
        ws.onerror = () => reject(new Error(`${cmd}: the socket failed`));
      }),
    { cmd, args },
  );
}

/** One screenshot in the current theme and one in the other, of the same moment. */
export async function bothThemes(page, dir, name) {
  const theme = (await page.evaluate(() => document.documentElement.classList.contains("dark"))) ? "dark" : "light";
  const other = theme === "dark" ? "light" : "dark";
  const setTheme = (t) =>
    page.evaluate((t) => {
      document.documentElement.classList.remove(t === "dark" ? "light" : "dark");
      document.documentElement.classList.add(t);
    }, t);
  await page.screenshot({ path: path.join(dir, `${name}-${theme}.png`) });
  await setTheme(other);
  await page.waitForTimeout(100);
  await page.screenshot({ path: path.join(dir, `${name}-${other}.png`) });
  await setTheme(theme);
}

const SENDER = {
  id: "",
  label: "Magazyn",
  name: "Jan Kowalski",
  company: "Sklep Demo",
  phone: "600100200",
  email: "sklep@example.test",
  street: "Prosta 1",
  postalCode: "00-850",
  city: "Warszawa",
  country: "PL",
};

/**
 * Fills the first parcel's fields once the form has read its service's details (the parcels'
 * table is busy until then: the details decide whether it asks for dimensions or a size), and
 * again as long as a redraw has left a field without its value: never by a count of the fields
 * taken before a redraw.
 */
export async function fillParcel(page, values) {
  const parcels = page.getByTestId("parcels");
  await waitUntil("the parcel's fields to hold what was typed", async () => {
    await page.locator('[data-testid="parcels"]:not([aria-busy])').waitFor();
    for (const [label, value] of Object.entries(values)) {
      const field = parcels.getByLabel(label, { exact: true });
      if ((await field.count()) === 0) continue;
      if ((await field.inputValue().catch(() => null)) !== value) await field.fill(value, { timeout: 5000 }).catch(() => undefined);
    }
    // Settled: not busy, and every field there is holds its value.
    if ((await parcels.getAttribute("aria-busy")) !== null) return false;
    for (const [label, value] of Object.entries(values)) {
      const field = parcels.getByLabel(label, { exact: true });
      if ((await field.count()) > 0 && (await field.inputValue().catch(() => null)) !== value) return false;
    }
    return true;
  });
}

export async function ordersSelection(page, dir, commands) {
  // A parcel needs a sender: the demo seller starts without a saved one.
  // It is removed again at the end, so that later steps find the seller as it was.
  const senders = await invoke(page, "get_vestrano_account_senders_data");
  const added = senders.length === 0 ? await invoke(page, "vestrano_account_sender_add", { sender: SENDER }) : null;

  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  await page.getByRole("heading", { name: "Zamówienia" }).waitFor();
  await page.getByRole("tab", { name: /Do wysłania/ }).click();
  const rows = page.locator("tr[data-order-id]");
  await rows.first().waitFor();
  await page.waitForFunction(() => !document.body.innerText.includes("Ładowanie zamówień…"), null);

  // Two orders going to a parcel locker, so that the locker service can take them as they are. The
  // InPost chip leaves out the seeded history (couriers of no known code), whose orders are spread over
  // each day's hours and so would fill the first page or not by the time of day; the fakes' orders
  // count back from the moment they started.
  const couriers = page.getByRole("group", { name: "Kurier" });
  const inpost = couriers.locator('button[title="InPost"]');
  await inpost.click();
  // The chip's count and the list's total agree once both are read for the chosen tab and courier.
  const inpostCount = async () => Number((await inpost.innerText()).match(/(\d+)\s*$/)[1]);
  const listed = async () => page.getByText(new RegExp(`^Wyświetlanie 1–\\d+ z ${await inpostCount()}$`)).isVisible();
  for (let i = 0; i < 360 && !(await listed()); i++) await page.waitForTimeout(500);
  assert.ok(await listed(), `the InPost chip counts ${await inpostCount()} orders, which the list does not show`);
  const lockerRows = rows.filter({ has: page.locator('td[title="Allegro Paczkomaty InPost"]') });
  const found = await lockerRows.nth(1).waitFor().then(() => true, () => false);
  assert.ok(found, "the to-ship page of InPost has fewer than two parcel-locker orders");
  const ids = [];
  for (let i = 0; i < 2; i++) ids.push(await lockerRows.nth(i).getAttribute("data-order-id"));
  for (const id of ids) await page.getByRole("checkbox", { name: `Zaznacz zamówienie ${id}` }).check();
  await page.getByText("Zaznaczono 2", { exact: true }).waitFor();
  await page.waitForTimeout(300); // the bar's slide-in
  await bothThemes(page, dir, "orders-selection");

  // The items of an order with several pictures, and the card of one of them.
  const pictured = rows.locator('[data-testid="order-items-preview"]:has(img)');
  const preview = (await pictured.count()) > 0 ? pictured.first() : rows.locator('[data-testid="order-items-preview"]').first();
  await preview.hover();
  const list = page.getByRole("dialog", { name: /^Pozycje zamówienia · \d+$/ });
  await list.waitFor();
  await list.locator("li > span").first().hover();
  await page.waitForTimeout(200);
  await bothThemes(page, dir, "orders-items-hover");
  await page.mouse.move(640, 10);
  await list.waitFor({ state: "detached" });

  await page.getByRole("button", { name: "Nadaj przesyłki" }).click();
  await page.getByRole("heading", { name: "Zamów kuriera" }).waitFor();
  const bar = page.getByTestId("handed-orders");
  await bar.getByText("Zamówienie 1 z 2").waitFor();

  for (const [n, id] of ids.entries()) {
    const details = await invoke(page, "get_single_order_details", { orderId: id, syncShipments: false });
    await page.getByText(details.customer.delivery.name, { exact: true }).first().waitFor();
    await page.getByText("Sklep Demo", { exact: true }).first().waitFor();
    await page.waitForFunction(() => !document.body.innerText.includes("Wczytuję usługi…"), null);
    await fillParcel(page, { "Waga 1": "2", "Dł. 1": "30", "Szer. 1": "20", "Wys. 1": "10" });
    await page.getByRole("button", { name: "Nadaj", exact: true }).click();
    const confirm = page.getByRole("button", { name: /^Potwierdź nadanie/ });
    if (!(await confirm.waitFor().then(() => true, () => false))) {
      await page.screenshot({ path: path.join(dir, "courier-orders-blocked.png"), fullPage: true });
      throw new Error(`order ${id}: the form was not ready to send (see courier-orders-blocked.png)`);
    }
    await confirm.click();
    await page.getByText("Przesyłka zamówiona").waitFor();
    const sends = commands.results.filter((r) => r.cmd === "send_parcel");
    const sent = sends.at(-1);
    assert.equal(sent.ok, true, `send_parcel failed: ${sent.error}`);
    assert.equal(sent.data.status, "success", `send_parcel answered ${JSON.stringify(sent.data)}`);
    assert.equal(sent.data.labelError, undefined, `the label of ${id} was not stored: ${sent.data.labelError}`);
    await bar.locator(`[data-order-id="${id}"][data-state="sent"]`).waitFor();
    if (n === 0) await bar.getByRole("button", { name: "Następne zamówienie" }).click();
  }
  await page.evaluate(() => document.querySelector('[data-testid="handed-orders"]').scrollIntoView({ block: "start" }));
  await page.waitForTimeout(200);
  await bothThemes(page, dir, "courier-orders-sent");

  // Every order carries its parcel with a stored label and is shipped now.
  for (const id of ids) {
    const order = await invoke(page, "get_single_order_details", { orderId: id, syncShipments: false });
    assert.equal(order.status, "shipped", `order ${id} is ${order.status}`);
    assert.ok(order.parcels.length > 0 && order.parcels.every((p) => p.hasLabel), `order ${id} parcels: ${JSON.stringify(order.parcels)}`);
  }
  await bar.getByRole("button", { name: "Zakończ" }).click();
  await bar.waitFor({ state: "detached" });
  if (added) await invoke(page, "vestrano_account_sender_delete", { senderId: added.id });

  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  await page.getByRole("tab", { name: /Wysłane/ }).click();
  await page.getByRole("textbox", { name: /Szukaj/ }).fill(ids[0]);
  const row = page.locator(`tr[data-order-id="${ids[0]}"]`);
  await row.getByText("Wysłane", { exact: true }).waitFor();
  await page.getByRole("textbox", { name: /Szukaj/ }).fill("");
  // Back to the list as the scenario had it: every order of every courier.
  await page.getByRole("tab", { name: /Wszystkie/ }).click();
  await couriers.getByRole("button", { name: /^Wszystkie/ }).click();
  await page.getByText(/^Wyświetlanie 1–20 z \d+$/).waitFor();
}
