// The courier screen's new-shipment form with the demo InPost account's parcel-locker service:
// saved senders added, changed and deleted; the pick-up point chosen on the map after a place
// search (the geocoder and tile fakes); the parcel sent through the ShipX fake. Screenshots of the
// form with its point, the map dialog and the senders dialog in both themes. A sender without the
// fields marked "*" is not stored, and a send from a stored sender without them is refused before
// anything leaves.
import { enterTwice, focusedName, focusIsNotOnThePage, tabTo } from "./presses.mjs";
import assert from "node:assert/strict";
import { WAIT_MS } from "./waits.mjs";
import { answerTo, invoke } from "./courier-tabs.mjs";
import { sql } from "./offers-sync.mjs";

const ACCOUNT = "demo-inpost";
const WAREHOUSE = {
  "Nazwa na liście": "Magazyn główny",
  Firma: "Sklep Kowalskiego",
  "Imię i nazwisko": "Jan Kowalski",
  "Ulica i numer *": "Marszałkowska 10",
  "Kod pocztowy *": "00-624",
  "Miasto *": "Warszawa",
  "Telefon *": "600100200",
  "E-mail": "magazyn@example.test",
};
const RETURNS = { ...WAREHOUSE, "Nazwa na liście": "Zwroty", Firma: "", "Ulica i numer *": "Polna 3" };
// The same sender as the program's record.
const WAREHOUSE_RECORD = {
  id: "",
  label: WAREHOUSE["Nazwa na liście"],
  name: WAREHOUSE["Imię i nazwisko"],
  company: WAREHOUSE.Firma,
  phone: WAREHOUSE["Telefon *"],
  email: WAREHOUSE["E-mail"],
  street: WAREHOUSE["Ulica i numer *"],
  postalCode: WAREHOUSE["Kod pocztowy *"],
  city: WAREHOUSE["Miasto *"],
  country: "PL",
};

async function openNewShipment(page) {
  await page.evaluate(() => (window.location.hash = "#/roruz-ivudivi"));
  await page.getByRole("heading", { name: "Zamów kuriera" }).waitFor();
  await page.getByRole("tab", { name: "Nowa przesyłka" }).click();
  const account = page.getByRole("combobox", { name: "Integracja" });
  await account.locator("option", { hasText: ACCOUNT }).waitFor({ state: "attached" });
  const value = await account.locator("option", { hasText: ACCOUNT }).getAttribute("value");
  await account.selectOption(value);
  // The locker service: its first route ends at a point.
  await page.getByRole("button", { name: "Drzwi → punkt", pressed: true }).waitFor();
  await page.getByLabel("Punkt odbioru *").waitFor();
}

async function fill(scope, fields) {
  for (const [label, value] of Object.entries(fields)) await scope.getByLabel(label, { exact: true }).fill(value);
}

/** The program's refusal of a command; null when it was done. */
async function refusal(page, cmd, args) {
  const answer = await answerTo(page, cmd, args);
  return answer.ok ? null : answer.error;
}

/** The messages of the sender form's blank required fields. */
const REQUIRED_MESSAGE = "Uzupełnij to pole.";
/** The message at the company and at the name when both are blank: one of them is needed. */
const COMPANY_OR_NAME_MESSAGE = "Podaj firmę albo imię i nazwisko — wystarczy jedno z nich.";

/**
 * A sender with a name on the list only: the form refuses to save it, with a message at each field
 * marked "*" and the focus on the first, and nothing reaches the program; the program refuses the
 * same sender itself, naming the fields.
 */
async function incompleteSender(page, shot, dialog, commands) {
  const asked = commands.results.filter((r) => r.cmd === "vestrano_account_sender_add").length;
  await dialog.getByRole("button", { name: "Dodaj nadawcę" }).click();
  const form = dialog.getByRole("form", { name: "Dane nadawcy" });
  await fill(form, { "Nazwa na liście": "Bez adresu" });
  await form.getByRole("button", { name: "Zapisz" }).click();
  await form.getByText(REQUIRED_MESSAGE).first().waitFor();
  assert.equal(await form.getByText(REQUIRED_MESSAGE).count(), 4);
  assert.equal(await form.getByText(COMPANY_OR_NAME_MESSAGE).count(), 2);
  assert.equal(await form.getByLabel("Firma").evaluate((el) => el === document.activeElement), true, "the first blank field has not the focus");
  await shot(page, "send-form-senders-required-light.png");
  assert.equal(commands.results.filter((r) => r.cmd === "vestrano_account_sender_add").length, asked, "the form sent a sender without its required fields");
  await form.getByRole("button", { name: "Anuluj" }).click();
  await form.waitFor({ state: "detached" });

  const refused = await refusal(page, "vestrano_account_sender_add", { sender: { ...WAREHOUSE_RECORD, street: " ", postalCode: null, phone: "" } });
  assert.equal(refused, 'err_sender_field_required:{"field":["street","postalCode","phone"]}');
  const nobody = await refusal(page, "vestrano_account_sender_add", { sender: { ...WAREHOUSE_RECORD, name: " ", company: "" } });
  assert.equal(nobody, 'err_sender_field_required:{"field":["companyOrName"]}');
  assert.deepEqual(await invoke(page, "get_vestrano_account_senders_data"), []);
}

/** Saved senders: one refused without its required fields, two added, the second changed and deleted, the first chosen for the form. */
async function senders(page, shot, commands) {
  const block = page.locator("section", { has: page.getByRole("heading", { name: "Nadawca", exact: true }) });
  await block.getByRole("button", { name: "Zmień" }).click();
  const dialog = page.getByRole("dialog", { name: "Zapisani nadawcy" });
  await incompleteSender(page, shot, dialog, commands);
  for (const sender of [WAREHOUSE, RETURNS]) {
    await dialog.getByRole("button", { name: "Dodaj nadawcę" }).click();
    const form = dialog.getByRole("form", { name: "Dane nadawcy" });
    await fill(form, sender);
    if (sender === RETURNS) await shot(page, "send-form-senders-light.png");
    await form.getByRole("button", { name: "Zapisz" }).click();
    await form.waitFor({ state: "detached" });
    await dialog.getByRole("button", { name: `Edytuj: ${sender["Nazwa na liście"]}` }).waitFor();
  }
  // The sender just added is the form's.
  await block.getByText("Zwroty", { exact: true }).waitFor();

  await dialog.getByRole("button", { name: "Edytuj: Zwroty" }).click();
  const form = dialog.getByRole("form", { name: "Dane nadawcy" });
  await form.getByLabel("Telefon *").fill("600999888");
  await form.getByRole("button", { name: "Zapisz" }).click();
  await form.waitFor({ state: "detached" });
  await block.getByText("magazyn@example.test · 600999888").waitFor();

  await dialog.getByRole("button", { name: "Usuń: Zwroty" }).click();
  await dialog.getByRole("button", { name: "Usuń", exact: true }).click();
  await dialog.getByRole("button", { name: "Usuń: Zwroty" }).waitFor({ state: "detached" });
  await dialog.getByRole("radio").first().click(); // choosing closes the dialog
  await dialog.waitFor({ state: "detached" });
  await block.getByText("Magazyn główny", { exact: true }).waitFor();
}

/** Opens the map, finds Kraków and picks a point there by its marker; returns the field's text. */
async function pointOnMap(page, shot, theme) {
  const field = page.getByLabel("Punkt odbioru *");
  await field.locator("xpath=..").getByRole("button", { name: "Mapa" }).click();
  const dialog = page.getByRole("dialog", { name: "Wybierz punkt na mapie" });
  await dialog.getByTestId("point-map").waitFor();
  const search = dialog.getByPlaceholder("Ulica, miasto albo kod pocztowy — Enter");
  await search.fill("Kraków");
  await search.press("Enter");
  // One place: the map moves there and lists the points in view.
  const krakow = dialog.getByRole("listitem").filter({ hasText: "Kraków" }).first();
  await krakow.waitFor();
  const markers = dialog.locator(".leaflet-overlay-pane path.leaflet-interactive");
  await markers.first().waitFor();
  // Tiles load from the tile fake on their own after the map moves.
  await dialog.locator(".leaflet-tile-loaded").first().waitFor();
  await page.waitForTimeout(500); // the tiles' fade-in
  await shot(page, `send-form-map-${theme}.png`);
  // The marker of the first listed point: hovering it names that point.
  const first = (await krakow.innerText()).split("\n")[0].trim();
  let picked = null;
  for (let i = 0; i < (await markers.count()) && picked === null; i++) {
    await markers.nth(i).hover({ force: true });
    const tip = dialog.locator(".leaflet-tooltip");
    if ((await tip.count()) > 0 && (await tip.innerText()).startsWith(first)) picked = i;
  }
  assert.notEqual(picked, null, `no marker of ${first}`);
  await markers.nth(picked).click({ force: true });
  await dialog.waitFor({ state: "detached" });
  const text = await field.inputValue();
  assert.ok(text.startsWith(first) && text.includes("Kraków"), `the field shows "${text}" after picking ${first}`);
  return first;
}

/** The arguments of every send_parcel sent over sockets opened from now on. */
function watchSends(page) {
  const sends = [];
  page.on("websocket", (ws) =>
    ws.on("framesent", ({ payload }) => {
      try {
        const m = JSON.parse(String(payload));
        if (m.t === "invoke" && m.cmd === "send_parcel") sends.push(m.args);
      } catch {
        /* not a command */
      }
    }),
  );
  return sends;
}

/**
 * A saved sender that lost its address (as one stored by an earlier version): a send that takes it,
 * as a send from an order does, is refused naming what to fill in, and nothing is sent.
 */
async function sendFromIncompleteSender(page, dataDir) {
  const shipments = async () => (await invoke(page, "load_separate_shipments_table", { filters: { status: [], search: "" } })).rows.length;
  const before = await shipments();
  const kept = sql(dataDir, "SELECT street || '|' || postal_code FROM senders WHERE label = 'Magazyn główny'");
  sql(dataDir, "UPDATE senders SET street = '', postal_code = NULL WHERE label = 'Magazyn główny'");
  try {
    const refused = await refusal(page, "send_parcel", {
      params: {
        mode: "carrier",
        channel: { platform: "inpost", account: ACCOUNT },
        serviceId: 1,
        route: { from: "door", to: "point" },
        recipient: { name: "Anna Nowak", company: "", phone: "500600700", email: "anna.nowak@example.test", street: "Długa 1", postalCode: "30-001", city: "Kraków", country: "PL" },
        destination: { kind: "point", pointId: "KRA01M" },
        parcels: [{ id: crypto.randomUUID(), type: "parcel", template: "A", weight: "1", length: "", width: "", height: "", nonStandard: false }],
        extras: [],
        notes: { contents: "", labelText: "", courierInstruction: "" },
        internalNotes: { warehouseNote: "", internalNote: "" },
        shipDate: new Date().toISOString().slice(0, 10),
        pickupSlot: null,
      },
      print: false,
    });
    assert.equal(refused, 'err_shipment_sender_incomplete:{"field":["street","postalCode"]}');
    assert.equal(await shipments(), before, "a shipment was made from a sender without its address");
  } finally {
    const [street, postal] = kept.split("|");
    sql(dataDir, `UPDATE senders SET street = '${street}', postal_code = '${postal}' WHERE label = 'Magazyn główny'`);
  }
}

export async function sendForm(page, shot, commands, dataDir) {
  const sentArgs = watchSends(page);
  await page.reload(); // a new socket, watched from its start
  await openNewShipment(page);
  await senders(page, shot, commands);

  const recipient = page.locator("section", { has: page.getByRole("heading", { name: "Odbiorca", exact: true }) });
  await recipient.getByRole("button", { name: "Edytuj", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Dane odbiorcy" });
  await fill(dialog, {
    "Imię i nazwisko *": "Anna Nowak",
    "Ulica i numer *": "Długa 1",
    "Kod pocztowy *": "30-001",
    "Miasto *": "Kraków",
    "Telefon *": "500600700",
    "E-mail *": "anna.nowak@example.test",
  });
  await dialog.getByRole("button", { name: "Zapisz" }).click();

  const code = await pointOnMap(page, shot, "light");
  // A double click on "Nadaj" while the parcel has no weight: the form names what is missing, and
  // the focus stays where the seller works.
  await page.getByLabel("Waga 1").fill("");
  await page.getByRole("button", { name: "Nadaj", exact: true }).dblclick();
  await page.getByText(/^Paczka 1: podaj wagę/).first().waitFor();
  await focusIsNotOnThePage(page, 'a double click on "Nadaj" with the parcel incomplete');
  await page.getByLabel("Waga 1").fill("1,5");
  await page.getByLabel("Punkt odbioru *").scrollIntoViewIfNeeded();
  await shot(page, "send-form-point-light.png");

  // Earlier steps of the run send parcels too: wait for this one's answer.
  const sends = () => commands.results.filter((r) => r.cmd === "send_parcel");
  const before = sends().length;
  // A double click, then Enter twice, on "Nadaj": each shows the price to confirm and sends nothing.
  await page.getByRole("button", { name: "Nadaj", exact: true }).dblclick();
  await page.getByRole("button", { name: /^Potwierdź nadanie/ }).waitFor();
  // "Anuluj" stands beside the confirmation.
  await page.getByRole("button", { name: /^Potwierdź nadanie/ }).locator("xpath=following-sibling::button[1]").click();
  await tabTo(page, page.getByRole("button", { name: "Nadaj", exact: true }));
  await enterTwice(page);
  await page.getByRole("button", { name: /^Potwierdź nadanie/ }).waitFor();
  assert.match(await focusedName(page), /^Potwierdź nadanie/, "the confirmation does not hold the focus");
  const asked = sentArgs.length;
  await page.getByRole("button", { name: /^Potwierdź nadanie/ }).click();
  const deadline = Date.now() + WAIT_MS;
  while (sends().length === before && Date.now() < deadline) await page.waitForTimeout(100);
  const answer = sends().at(-1);
  assert.ok(sends().length > before, "no answer to send_parcel");
  assert.equal(answer.ok, true, `send_parcel failed: ${answer.error}`);
  assert.equal(answer.data.status, "success", `send_parcel answered ${JSON.stringify(answer.data)}`);
  assert.ok(!answer.data.labelError, `the label failed: ${answer.data.labelError}`);
  const done = page.getByText("Przesyłka zamówiona");
  await done.waitFor();
  await focusIsNotOnThePage(page, "the confirmed send");
  assert.equal(sentArgs.length, asked + 1, "the confirmation sent more than once");
  assert.equal(sends().length, before + 1, "the double click or the second Enter sent the parcel");
  const params = sentArgs.at(-1)?.params;
  assert.deepEqual(params?.route, { from: "door", to: "point" });
  assert.deepEqual(params?.destination, { kind: "point", pointId: code });
  assert.equal(params?.sender?.label, "Magazyn główny");
  await done.scrollIntoViewIfNeeded();
  await shot(page, "send-form-sent-light.png");
  await sendFromIncompleteSender(page, dataDir);

  // The same form in the dark theme: the senders dialog, the map and the field with its point.
  await page.evaluate(() => localStorage.setItem("vestrano:theme", "dark"));
  await page.reload();
  await openNewShipment(page);
  const block = page.locator("section", { has: page.getByRole("heading", { name: "Nadawca", exact: true }) });
  await block.getByText("Magazyn główny", { exact: true }).waitFor();
  await block.getByRole("button", { name: "Zmień" }).click();
  const saved = page.getByRole("dialog", { name: "Zapisani nadawcy" });
  await saved.getByRole("button", { name: "Edytuj: Magazyn główny" }).click();
  await saved.getByRole("form", { name: "Dane nadawcy" }).waitFor();
  await shot(page, "send-form-senders-dark.png");
  // A required field emptied is refused at the field, and so are a company and a name both
  // emptied; the sender stays as it was.
  const editForm = saved.getByRole("form", { name: "Dane nadawcy" });
  await editForm.getByLabel("Telefon *").fill("");
  await editForm.getByLabel("Firma").fill("");
  await editForm.getByLabel("Imię i nazwisko").fill("");
  await editForm.getByRole("button", { name: "Zapisz" }).click();
  await editForm.getByText(REQUIRED_MESSAGE).waitFor();
  await editForm.getByText(COMPANY_OR_NAME_MESSAGE).first().waitFor();
  await shot(page, "send-form-senders-required-dark.png");
  await page.keyboard.press("Escape");
  await saved.waitFor({ state: "detached" });
  await pointOnMap(page, shot, "dark");
  await shot(page, "send-form-point-dark.png");

  await page.evaluate(() => localStorage.setItem("vestrano:theme", "light"));
  await page.reload();
  await page.evaluate(() => (window.location.hash = "#/zamowienia"));
  await page.getByRole("heading", { name: "Zamówienia" }).waitFor();
}
