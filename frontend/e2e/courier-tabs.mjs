// The courier screen's "Wysyłki" and "Podjazdy" tabs against the fakes: the
// demo seller's shipments synchronised from the carrier accounts, a status
// filter and a search, a cancel at the carrier, courier pickups ordered for
// waiting ShipX shipments and for Allegro order shipments (a later day chosen)
// and shown among the planned pickups; screenshots of both tabs in both themes. Leaves the page on the orders screen, dark.
import assert from "node:assert/strict";
import { enterTwice, focusedName, focusIsNotOnThePage, tabTo } from "./presses.mjs";
import { WAIT_MS } from "./waits.mjs";

/** The first answer to `cmd` among the results recorded after index `from`. */
async function answerAfter(commands, cmd, from, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = commands.results.slice(from).find((r) => r.cmd === cmd);
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`no answer to ${cmd} after #${from}; seen: ${commands.results.slice(from).map((r) => r.cmd).join(", ")}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function okAfter(commands, cmd, from, timeoutMs) {
  const answer = await answerAfter(commands, cmd, from, timeoutMs);
  assert.equal(answer.ok, true, `${cmd} failed: ${answer.error}`);
  return answer;
}

/** A command sent over a socket of its own, as the front end's call layer sends it: its answer {ok, data | error}. */
export function answerTo(page, cmd, args = {}) {
  return page.evaluate(
    ({ cmd, args }) =>
      new Promise((resolve, reject) => {
        const ws = new WebSocket(`${location.origin.replace(/^http/, "ws")}/ws`);
        const id = Math.floor(Math.random() * 1e9);
        ws.onerror = () => reject(new Error("socket failed"));
        ws.onopen = () => ws.send(JSON.stringify({ t: "invoke", id, cmd, args }));
        ws.onmessage = (m) => {
          const message = JSON.parse(m.data);
          if (message.t !== "result" || message.id !== id) return;
          ws.close();
          resolve(message);
        };
      }),
    { cmd, args },
  );
}

/** A command sent as `answerTo` sends it, which must succeed: its result. */
export async function invoke(page, cmd, args = {}) {
  const answer = await answerTo(page, cmd, args);
  assert.equal(answer.ok, true, `${cmd} failed: ${JSON.stringify(answer.error)}`);
  return answer.data;
}

/**
 * "Wysyłam z Allegro" for a few Allegro orders to be sent that go to a door, as the order shipping
 * panel sends them: their shipments wait for a courier pickup on the Allegro account.
 */
async function sendAllegroOrders(page, commands, wanted) {
  const seen = new Set();
  const orders = commands.results
    .filter((r) => r.cmd === "fetch_orders_page_data_by_filters" && r.ok)
    .flatMap((r) => r.data.rows)
    .filter((o) => o.channel.platform.toLowerCase() === "allegro" && o.status === "to-ship" && !seen.has(o.id) && seen.add(o.id))
    .reverse(); // the last ones listed: the orders steps work on the first rows
  let sent = 0;
  for (const order of orders) {
    if (sent === wanted) break;
    // The seeded order history has no marketplace number and cannot be sent: passed over.
    const options = await invoke(page, "get_order_shipment_options", { orderId: order.id }).catch(() => null);
    const method = options?.methods.find((m) => m.id === options.suggested && m.channel.platform.toLowerCase() === "allegro");
    if (!method) continue;
    const details = await invoke(page, "get_order_shipment_option_details", { orderId: order.id, methodId: method.id });
    if (details.route.to !== "door" || details.services.length === 0) continue;
    const { customer } = await invoke(page, "get_single_order_details", { orderId: order.id, syncShipments: false });
    const d = customer.delivery;
    const address = { street: d.street, postalCode: d.postalCode, city: d.city, country: d.country };
    const templates = details.parcels.input.kind === "templates" ? (details.parcels.input.templates ?? []) : [];
    const result = await invoke(page, "send_parcel", {
      print: false,
      params: {
        mode: "carrier",
        channel: method.channel,
        serviceId: details.services[0].id,
        route: details.route,
        recipient: { ...address, name: customer.name, company: d.company ?? "", phone: customer.phone ?? "", email: customer.email ?? "" },
        destination: { kind: "door", address },
        parcels: [{ id: crypto.randomUUID(), type: details.parcels.types[0] ?? "parcel", template: templates[0]?.id ?? null, weight: "2", length: "30", width: "20", height: "10", nonStandard: false }],
        extras: [],
        notes: { contents: "", labelText: "", courierInstruction: "" },
        internalNotes: { warehouseNote: "", internalNote: "" },
        shipDate: new Date().toISOString().slice(0, 10),
        pickupSlot: null,
        orderId: order.id,
      },
    });
    assert.equal(result.status, "success", `the Allegro send of ${order.id} answered ${JSON.stringify(result)}`);
    sent++;
  }
  assert.equal(sent, wanted, `only ${sent} Allegro orders could be sent to a door`);
}

/** The whole tab in one picture: the window is made tall enough first. */
async function tallShot(page, shot, name) {
  await page.setViewportSize({ width: 1280, height: 1500 });
  await page.waitForTimeout(300);
  await shot(page, name);
  await page.setViewportSize({ width: 1280, height: 800 });
}

async function setTheme(page, theme) {
  await page.evaluate((t) => localStorage.setItem("vestrano:theme", t), theme);
  await page.reload();
  await page.getByRole("heading", { name: "Zamów kuriera" }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.className), theme);
}

async function shipmentsTab(page, shot, commands) {
  const rows = page.locator("tr[data-shipment-id]");
  let from = commands.results.length;
  await page.getByRole("tab", { name: "Wysyłki" }).click();
  await page.getByRole("button", { name: "Synchronizuj" }).click();
  const sync = await okAfter(commands, "sync_separate_shipments_table", from);
  await page.getByText(/^Zaktualizowano o |—/).first().waitFor();
  await rows.first().waitFor();
  // The list shown before the sync is replaced by the synced one; wait for it on a busy machine.
  await page
    .waitForFunction(() => document.querySelectorAll("tr[data-shipment-id]").length >= 10, null)
    .catch(() => undefined);
  const all = await rows.count();
  assert.ok(all >= 10, `the demo seller's separate shipments: ${all} (sync failures: ${JSON.stringify(sync.data.failures)})`);

  // One status: only the delivered shipment stays.
  from = commands.results.length;
  await page.getByRole("tab", { name: /^Doręczona \d+$/ }).click();
  // Earlier loads may still answer meanwhile: the filtered one holds only delivered shipments.
  const deadline = Date.now() + WAIT_MS;
  while (!commands.results.slice(from).some((r) => r.cmd === "load_separate_shipments_table" && r.ok && r.data.rows.length > 0 && r.data.rows.every((x) => x.status === "delivered"))) {
    assert.ok(Date.now() < deadline, "no load answered with the delivered shipments only");
    await new Promise((r) => setTimeout(r, 100));
  }
  await page.waitForFunction((n) => document.querySelectorAll("tr[data-shipment-id]").length < n, all);
  await page.getByRole("tab", { name: /^Wszystkie \d+$/ }).click();
  await page.waitForFunction((n) => document.querySelectorAll("tr[data-shipment-id]").length === n, all);

  // The search finds the wholesaler among the recipients.
  await page.getByRole("textbox", { name: "Szukaj po numerze, odbiorcy, usłudze" }).fill("Hurtownia");
  await page.waitForFunction(() => document.querySelectorAll("tr[data-shipment-id]").length === 1, null);
  await page.getByText("Hurtownia Bałtyk sp. z o.o.").waitFor();
  await page.getByRole("textbox", { name: "Szukaj po numerze, odbiorcy, usłudze" }).fill("");
  await page.waitForFunction((n) => document.querySelectorAll("tr[data-shipment-id]").length === n, all);

  // The shipments of orders sit behind the tab's second view, page by page.
  from = commands.results.length;
  await page.getByRole("radio", { name: "Wysyłki zamówień" }).click();
  const ordersDeadline = Date.now() + WAIT_MS;
  let orders;
  while (!(orders = commands.results.slice(from).find((r) => r.cmd === "load_separate_shipments_table" && r.ok && typeof r.data.total === "number"))) {
    assert.ok(Date.now() < ordersDeadline, "no load answered the order shipments' view with its total");
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.ok(orders.data.rows.length <= 20, "one page of order shipments");
  await page.getByText(/^Wyświetlanie \d+–\d+ z \d+$/).waitFor();
  const named = orders.data.rows.find((r) => r.orderId);
  if (named) await page.getByText(`Zamówienie ${named.orderId}`).first().waitFor();
  await tallShot(page, shot, "courier-order-shipments-dark.png");
  await page.getByRole("radio", { name: "Wysyłki osobne" }).click();
  await page.waitForFunction((n) => document.querySelectorAll("tr[data-shipment-id]").length === n, all);

  // A shipment the carrier still lets go is cancelled there.
  const id = await page.locator('tr[data-shipment-id]:has(button[aria-label="Anuluj przesyłkę"]:not([disabled]))').first().getAttribute("data-shipment-id");
  assert.ok(id, "no shipment can be cancelled");
  const cancellable = page.locator(`tr[data-shipment-id="${id}"]`);
  await cancellable.getByRole("button", { name: "Anuluj przesyłkę" }).click();
  await cancellable.getByText("Anulować?").waitFor();
  from = commands.results.length;
  await cancellable.getByRole("button", { name: "Tak" }).click();
  const cancelled = await okAfter(commands, "cancel_separate_shipment", from);
  assert.equal(cancelled.data.status, "success", `cancel_separate_shipment answered ${JSON.stringify(cancelled.data)}`);
  await cancellable.getByText("Anulowana").waitFor();
}

async function pickupsTab(page, shot, commands) {
  await sendAllegroOrders(page, commands, 2);
  let from = commands.results.length;
  await page.getByRole("tab", { name: "Podjazdy" }).click();
  await okAfter(commands, "get_courier_pickup_service_account_list", from);
  const select = page.getByRole("combobox", { name: "Konto przewoźnika" });
  const value = await select.evaluate((el) => [...el.options].map((o) => o.value).find((v) => v.replace(/#\d+$/, "").endsWith(":demo-inpost")));
  assert.ok(value, "the demo ShipX account is not offered for pickups");
  await select.selectOption(value);
  await page.getByRole("radio", { name: /InPost Kurier/ }).click();
  // The account's own sync: the demo shipment whose courier the seller ordered in ShipX's panel
  // (dispatch order 650) is told apart, neither ticked nor counted among the waiting ones.
  from = commands.results.length;
  await page.getByRole("button", { name: "Synchronizuj" }).click();
  const accountSync = await okAfter(commands, "sync_courier_pickup_service_shipments", from);
  assert.deepEqual(accountSync.data.failures, [], `the account's sync: ${JSON.stringify(accountSync.data)}`);
  const waiting = page.locator("tr[data-pickup-shipment]");
  await page.getByTestId("pickup-held").getByText(/w zleceniu odbioru ShipX nr 650 \(przyjęte\), zamówionym poza Vestrano/).waitFor();
  await page.waitForFunction(() => document.querySelectorAll("tr[data-pickup-shipment]").length === 3, null);
  await page.getByRole("radio", { name: /InPost Kurier/ }).getByText("3 przesyłki czekają na odbiór").waitFor();
  await tallShot(page, shot, "courier-pickups-held-outside-dark.png");
  await waiting.nth(2).getByRole("checkbox").uncheck();
  await page.getByText("2 z 3 w zleceniu").waitFor();

  // The pickup address: a saved sender, added in the dialog.
  await page.getByText("Uzupełnij nadawcę i adres odbioru — od nich zależą terminy.").waitFor();
  await page.getByRole("button", { name: "Zmień" }).click();
  const dialog = page.getByRole("dialog", { name: "Zapisani nadawcy" });
  await dialog.getByRole("button", { name: "Dodaj nadawcę" }).click();
  for (const [label, text] of [["Nazwa na liście", "Magazyn"], ["Firma", "Sklep Demo sp. z o.o."], ["Imię i nazwisko", "Jan Kowalski"], ["Ulica i numer *", "Marszałkowska 10"],
    ["Kod pocztowy *", "00-590"], ["Miasto *", "Warszawa"], ["Telefon *", "600100200"], ["E-mail", "demo@example.test"]]) {
    await dialog.getByLabel(label, { exact: true }).fill(text);
  }
  // "Zapisz" with Enter twice: one save, and the form does not open again (an empty add form).
  from = commands.results.length;
  await tabTo(page, dialog.getByRole("button", { name: "Zapisz" }));
  await enterTwice(page);
  await okAfter(commands, "vestrano_account_sender_add", from);
  await dialog.getByRole("button", { name: "Edytuj: Magazyn" }).waitFor();
  await dialog.getByRole("button", { name: "Dodaj nadawcę" }).waitFor();
  assert.equal(await dialog.getByRole("form", { name: "Dane nadawcy" }).count(), 0, "the second Enter opened the sender form again");
  assert.equal(commands.results.slice(from).filter((r) => r.cmd === "vestrano_account_sender_add").length, 1, "Enter twice saved the sender twice");
  assert.match(await focusedName(page), /Magazyn/, "the saved sender's line does not hold the focus");
  await page.keyboard.press("Escape");

  // The times: ShipX gives none of its own, the one card lets the carrier choose.
  from = commands.results.length;
  await page.getByRole("button", { name: "Załaduj terminy" }).click();
  const dates = await okAfter(commands, "get_courier_pickup_service_pickup_dates", from);
  assert.ok(dates.data.length > 0, "no pickup times");
  await page.getByText(/Ten przewoźnik nie podaje terminów odbioru/).waitFor();
  const card = page.getByRole("radiogroup", { name: "Termin odbioru" }).getByRole("radio").first();
  await card.check();

  const bar = page.getByTestId("pickup-order-bar");
  // A double click, then Enter twice, on "Zamów kuriera": each only asks. Had either ordered, the
  // other tab's order below would be answered that the pickup is already ordered.
  const question = bar.getByText("Zamówionego podjazdu nie da się anulować.");
  await bar.getByRole("button", { name: "Zamów kuriera" }).dblclick();
  await question.waitFor();
  await bar.getByRole("button", { name: "Potwierdź zamówienie" }).waitFor();
  await bar.getByRole("button", { name: "Anuluj" }).click();
  await question.waitFor({ state: "detached" });
  await tabTo(page, bar.getByRole("button", { name: "Zamów kuriera" }));
  await enterTwice(page);
  await question.waitFor();
  assert.equal(await focusedName(page), "Potwierdź zamówienie", "the question does not hold the focus where the order button was");
  await tallShot(page, shot, "courier-pickups-confirm-dark.png");
  // Another tab orders the same pickup first: this one's order sends nothing and says for when the
  // pickup of these shipments is already ordered.
  const chosenIds = await page.evaluate(() =>
    [...document.querySelectorAll("tr[data-pickup-shipment]")]
      .filter((row) => row.querySelector('input[type="checkbox"]')?.checked)
      .map((row) => row.getAttribute("data-pickup-shipment")),
  );
  const saved = (await invoke(page, "get_vestrano_account_senders_data")).find((s) => s.label === "Magazyn");
  assert.ok(saved, "the sender saved in the dialog is not listed");
  const otherTab = await invoke(page, "order_courier_pickup", {
    params: {
      slot: dates.data[0],
      channel: { platform: value.split(":")[0], account: "demo-inpost" },
      serviceId: 2,
      input: { mode: "shipments", shipmentIds: [...chosenIds].sort(), orderValues: {} },
      sender: saved,
      address: { street: saved.street, postalCode: saved.postalCode ?? "", city: saved.city, province: saved.province ?? null, country: saved.country },
    },
  });
  assert.equal(otherTab, null, `the other tab's order: ${JSON.stringify(otherTab)}`);
  from = commands.results.length;
  await bar.getByRole("button", { name: "Potwierdź zamówienie" }).click();
  const repeated = await okAfter(commands, "order_courier_pickup", from);
  assert.equal(repeated.data?.alreadyOrdered?.date, dates.data[0].date, `the repeat's answer: ${JSON.stringify(repeated.data)}`);
  await page.getByTestId("pickup-already-ordered").getByText(/^Podjazd dla tych przesyłek jest już zamówiony na /).waitFor();
  await focusIsNotOnThePage(page, '"Potwierdź zamówienie" answered');
  // Both themes without a reload, which would clear the answer shown.
  const classTheme = (t) =>
    page.evaluate((t) => {
      document.documentElement.classList.remove(t === "dark" ? "light" : "dark");
      document.documentElement.classList.add(t);
    }, t);
  await tallShot(page, shot, "courier-pickups-already-ordered-dark.png");
  await classTheme("light");
  await tallShot(page, shot, "courier-pickups-already-ordered-light.png");
  await classTheme("dark");
  const planned = page.getByRole("list", { name: "Zaplanowane podjazdy" });
  await planned.getByText(/InPost · inpost \/ demo-inpost · 2 przesyłki|2 przesyłki/).first().waitFor();
  // The ordered shipments left the waiting list.
  await page.waitForFunction(() => document.querySelectorAll("tr[data-pickup-shipment]").length === 1, null);
  await tallShot(page, shot, "courier-pickups-dark.png");

  // Allegro offers days with hours and fees: a later day than the first is chosen.
  const allegro = await select.evaluate((el) => [...el.options].map((o) => o.value).find((v) => v.toLowerCase().startsWith("allegro:")));
  assert.ok(allegro, "the demo Allegro account is not offered for pickups");
  await select.selectOption(allegro);
  await page.waitForFunction(() => document.querySelectorAll("tr[data-pickup-shipment]").length >= 2, null);
  from = commands.results.length;
  await page.getByRole("button", { name: /^Załaduj (terminy|ponownie)$/ }).click();
  const offered = await okAfter(commands, "get_courier_pickup_service_pickup_dates", from);
  assert.ok(offered.data.length >= 2 && offered.data.every((slot) => slot.from && !slot.noExactDate), `Allegro times: ${JSON.stringify(offered.data)}`);
  const later = page.getByRole("radiogroup", { name: "Termin odbioru" }).getByRole("radio").nth(1);
  await later.check();
  await tallShot(page, shot, "courier-pickups-allegro-dark.png");
  const chosen = offered.data[1];
  // Another tab orders this pickup first. Nothing else waits on the account then, so this tab
  // shows the empty card after its own order; the answer that the pickup is already ordered, and
  // for which day, is told above it.
  // The option's value is the account's key: "platform:account", and "#id" when it names its integration.
  const [, allegroKey, allegroId] = allegro.match(/^(.*?)(?:#(\d+))?$/);
  const [allegroPlatform, ...allegroAccount] = allegroKey.split(":");
  const allegroChannel = { platform: allegroPlatform, account: allegroAccount.join(":") };
  if (allegroId !== undefined) allegroChannel.integrationId = Number(allegroId);
  const allegroOption = (await invoke(page, "get_courier_pickup_service_account_options", { channel: allegroChannel })).find((o) => (o.waiting ?? 0) > 0);
  assert.ok(allegroOption, "no Allegro carrier with waiting shipments");
  const allegroIds = await page.evaluate(() =>
    [...document.querySelectorAll("tr[data-pickup-shipment]")]
      .filter((row) => row.querySelector('input[type="checkbox"]')?.checked)
      .map((row) => row.getAttribute("data-pickup-shipment")),
  );
  const firstTab = await answerTo(page, "order_courier_pickup", {
    params: {
      slot: chosen,
      channel: allegroChannel,
      serviceId: allegroOption.id,
      input: { mode: "shipments", shipmentIds: [...allegroIds].sort(), orderValues: {} },
      sender: saved,
      address: { street: saved.street, postalCode: saved.postalCode ?? "", city: saved.city, province: saved.province ?? null, country: saved.country },
    },
  });
  assert.equal(firstTab.ok, true, `the other tab's Allegro order: ${JSON.stringify(firstTab)}`);
  from = commands.results.length;
  await bar.getByRole("button", { name: "Zamów kuriera" }).click();
  await bar.getByRole("button", { name: /^Potwierdź/ }).click();
  const second = await okAfter(commands, "order_courier_pickup", from);
  assert.equal(second.data?.alreadyOrdered?.date, chosen.date, `this tab's order after the other's: ${JSON.stringify(second.data)}`);
  await page.getByText("Brak przesyłek czekających na podjazd").waitFor();
  const told = page.getByTestId("pickup-already-ordered");
  await told.getByText(/^Podjazd dla tych przesyłek jest już zamówiony na (poniedziałek|wtorek|środę|czwartek|piątek|sobotę|niedzielę), \d+ \S+, \d\d:\d\d–\d\d:\d\d\.$/).waitFor();
  await tallShot(page, shot, "courier-pickups-allegro-already-ordered-dark.png");
  await classTheme("light");
  await tallShot(page, shot, "courier-pickups-allegro-already-ordered-light.png");
  await classTheme("dark");
  const isChosen = (p) => p.channel.platform.toLowerCase() === "allegro" && p.date === chosen.date && p.from === chosen.from;
  const deadline = Date.now() + WAIT_MS;
  while (!commands.results.slice(from).some((r) => r.cmd === "load_planned_courier_pickups_table" && r.ok && r.data.some(isChosen))) {
    assert.ok(Date.now() < deadline, `the ordered Allegro pickup (${JSON.stringify(chosen)}) is not among the planned ones`);
    await new Promise((r) => setTimeout(r, 100));
  }
  await planned.getByText(new RegExp(`${chosen.from}–${chosen.to}`)).first().waitFor();
}

export async function courierTabs(page, shot, commands) {
  await page.evaluate(() => (window.location.hash = "#/roruz-ivudivi"));
  await page.getByRole("heading", { name: "Zamów kuriera" }).waitFor();
  await shipmentsTab(page, shot, commands);
  await tallShot(page, shot, "courier-shipments-dark.png");
  await pickupsTab(page, shot, commands);

  await setTheme(page, "light");
  await page.getByRole("list", { name: "Zaplanowane podjazdy" }).waitFor();
  // The Allegro account has nothing left to collect: the ShipX one is shown.
  const select = page.getByRole("combobox", { name: "Konto przewoźnika" });
  await select.selectOption(await select.evaluate((el) => [...el.options].map((o) => o.value).find((v) => v.replace(/#\d+$/, "").endsWith(":demo-inpost"))));
  await page.locator("tr[data-pickup-shipment]").first().waitFor();
  await tallShot(page, shot, "courier-pickups-light.png");
  // The sender added here goes again, so that later steps start without saved senders.
  await page.getByRole("button", { name: "Zmień" }).click();
  const dialog = page.getByRole("dialog", { name: "Zapisani nadawcy" });
  await dialog.getByRole("button", { name: "Usuń: Magazyn" }).click();
  await dialog.getByRole("button", { name: "Usuń", exact: true }).click();
  await dialog.getByRole("button", { name: "Usuń: Magazyn" }).waitFor({ state: "detached" });
  await page.keyboard.press("Escape");
  await page.getByRole("tab", { name: "Wysyłki" }).click();
  await page.locator("tr[data-shipment-id]").first().waitFor();
  await tallShot(page, shot, "courier-shipments-light.png");
  await page.getByRole("radio", { name: "Wysyłki zamówień" }).click();
  await page.getByText(/^Wyświetlanie \d+–\d+ z \d+$/).waitFor();
  await tallShot(page, shot, "courier-order-shipments-light.png");
  await page.getByRole("radio", { name: "Wysyłki osobne" }).click();

  await setTheme(page, "dark");
  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  await page.getByRole("heading", { name: "Zamówienia" }).waitFor();
}
