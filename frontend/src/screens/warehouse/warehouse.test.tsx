// The warehouse screens against a fake program: catalogue figures, a delivery accepted with one
// idempotency key across retries, and one stock event's route and rows.
import { i18n } from "../../i18n";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { FakeTransport, signedInFake } from "../../test/fakeTransport";
import type { OfferCandidate, ProductBrief, WarehouseEvent, WarehouseProduct } from "./api";
import WarehouseScreen from "./WarehouseScreen";
import EventScreen from "./EventScreen";

const product = (id: number, extra: Partial<WarehouseProduct> = {}): WarehouseProduct => ({
  id,
  name: `Produkt ${id}`,
  sku: `SKU-${id}`,
  ean: null,
  thumbnailUrl: null,
  quantity: 0,
  reserved: 0,
  lowStockThreshold: 0,
  syncStock: false,
  changedAt: new Date().toISOString(),
  offers: [],
  placeIds: [],
  ...extra,
});
const brief = (p: WarehouseProduct): ProductBrief => ({ id: p.id, name: p.name, sku: p.sku, ean: p.ean, thumbnailUrl: null });

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="magazyn" element={<WarehouseScreen />}>
          <Route path="zdarzenie/:eventId" element={<EventScreen />} />
        </Route>
      </Routes>
    </MemoryRouter>,
  );
}

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
  fake
    .on("get_warehouse_sync_mode", () => "onOrders")
    .on("warehouse_products_page", () => ({
      rows: [product(1, { quantity: -3 }), product(2, { quantity: 10, reserved: 6, lowStockThreshold: 5 })],
      total: 2,
    }))
    .on("warehouse_deliveries_page", () => ({ rows: [], total: 0 }))
    .on("warehouse_products_search", () => ({ rows: [brief(product(1))], total: 1 }));
});
afterEach(cleanup);

describe("catalogue", () => {
  it("marks negative stock and shows the available part of reserved stock", async () => {
    renderAt("/magazyn");
    const negative = await screen.findByLabelText("Błąd: ujemny stan magazynowy. Popraw go dostawą lub korektą.");
    expect(negative.closest("td")?.textContent).toContain("-3");
    expect(screen.getByText("-3").className).toContain("text-danger-fg");
    const ten = screen.getByText("10");
    expect(ten.className).toContain("text-warning-fg");
    expect(ten.parentElement?.textContent).toBe("10(4)");
  });
});

// "kubek" answers 20 of 45 products; the next query fails or has not answered yet, so its rows stay
// shown. A selection made on them acts on exactly those rows: never "everything" of the new query.
describe("a selection over the page of an earlier query", () => {
  const kubki = Array.from({ length: 20 }, (_, i) => product(i + 1, { name: `Kubek ${i}` }));
  const ids = kubki.map((p) => p.id);
  const never = new Promise<never>(() => undefined);
  it.each([
    { name: "the search cleared, its read failed", next: "fails", change: () => fireEvent.change(screen.getByLabelText("Szukaj"), { target: { value: "" } }) },
    { name: "the stock filter changed, its read failed", next: "fails", change: () => fireEvent.change(screen.getByLabelText("Stan"), { target: { value: "low" } }) },
    { name: "the search cleared, its read not answered", next: "held", change: () => fireEvent.change(screen.getByLabelText("Szukaj"), { target: { value: "" } }) },
  ])("$name", async ({ next, change }) => {
    fake
      .on("warehouse_products_page", (a) => {
        const p = a.params as { search: string; stock: string };
        if (p.search === "kubek" && p.stock === "all") return { rows: kubki, total: 45 };
        if (next === "held") return never;
        throw "err_local_timeout";
      })
      .on("warehouse_products_delete", () => null);
    renderAt("/magazyn");
    fireEvent.change(await screen.findByLabelText("Szukaj"), { target: { value: "kubek" } });
    await screen.findByText("Kubek 0", {}, { timeout: 3000 });
    const reads = fake.calls.filter((c) => c.cmd === "warehouse_products_page").length;
    change();
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "warehouse_products_page").length).toBeGreaterThan(reads), { timeout: 3000 });
    if (next === "fails") await screen.findByRole("alert");
    expect(screen.getByText("Kubek 0")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Zaznacz wszystkie na stronie"));
    expect(await screen.findByText("Zaznaczono 20")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Zaznacz wszystkie 45/ })).toBeNull();
    expect(screen.queryByText(/Zaznaczono 20 produktów na tej stronie/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Usuń z Vestrano/ }));
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("20 zaznaczonych produktów");
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń" }));
    await waitFor(() => expect(fake.commandsCalled()).toContain("warehouse_products_delete"));
    expect(fake.calls.find((c) => c.cmd === "warehouse_products_delete")?.args).toEqual({ selection: { kind: "ids", productIds: ids } });
  });

  // "All" of the shown query stands for the products matching it as the dialog opens: their ids are
  // counted there and sent. One that comes to match later (an order sync makes it "low") stays.
  const matching = (extra: number) => Array.from({ length: 45 + extra }, (_, i) => product(i + 1, { name: `Kubek ${i}` }));
  function pagedKubki(list: () => WarehouseProduct[]) {
    fake
      .on("warehouse_products_page", (a) => {
        const p = a.params as { search: string; pageIndex: number; pageSize: number };
        if (p.search !== "kubek") return { rows: [], total: 0 };
        const all = list();
        return { rows: all.slice(p.pageIndex * p.pageSize, (p.pageIndex + 1) * p.pageSize), total: all.length };
      })
      .on("warehouse_products_delete", () => null);
  }
  async function allButKubek3() {
    renderAt("/magazyn");
    fireEvent.change(await screen.findByLabelText("Szukaj"), { target: { value: "kubek" } });
    await screen.findByText("Kubek 0", {}, { timeout: 3000 });
    fireEvent.click(screen.getByLabelText("Zaznacz wszystkie na stronie"));
    fireEvent.click(await screen.findByRole("button", { name: "Zaznacz wszystkie 45 produktów" }));
    fireEvent.click(screen.getByLabelText("Zaznacz: Kubek 3"));
    expect(await screen.findByText("Zaznaczono 44")).toBeTruthy();
  }
  const without4 = (n: number) => Array.from({ length: n }, (_, i) => i + 1).filter((id) => id !== 4);
  it.each([
    { name: "nothing changes", before: 0, after: 0, shown: "44 zaznaczone produkty", ids: without4(45) },
    { name: "a product comes to match after the dialog opens", before: 0, after: 1, shown: "44 zaznaczone produkty", ids: without4(45) },
    { name: "a product comes to match before the dialog opens", before: 1, after: 0, shown: "45 zaznaczonych produktów", ids: without4(46) },
  ])("selects all of the shown query and deletes the ids counted in the dialog: $name", async ({ before, after, shown, ids }) => {
    let extra = 0;
    pagedKubki(() => matching(extra));
    await allButKubek3();
    extra += before;
    const listReads = fake.calls.filter((c) => c.cmd === "warehouse_products_page").length;
    fireEvent.click(screen.getByRole("button", { name: /Usuń z Vestrano/ }));
    const dialog = await screen.findByRole("dialog");
    await within(dialog).findByText(shown);
    // The ids are read from the program's pages of 200 for the query the selection was made on.
    const reads = fake.calls.filter((c) => c.cmd === "warehouse_products_page").slice(listReads);
    expect(reads.map((c) => c.args.params)).toEqual([{ search: "kubek", stock: "all", pageIndex: 0, pageSize: 200 }]);
    extra += after;
    fireEvent.click(within(dialog).getByRole("button", { name: "Usuń" }));
    await waitFor(() => expect(fake.commandsCalled()).toContain("warehouse_products_delete"));
    expect(fake.calls.filter((c) => c.cmd === "warehouse_products_delete").map((c) => c.args)).toEqual([
      { selection: { kind: "ids", productIds: ids } },
    ]);
  });

  it("sends no delete when the ids of all matching cannot be read, and shows why", async () => {
    let failing = false;
    pagedKubki(() => {
      if (failing) throw "err_local_timeout";
      return matching(0);
    });
    await allButKubek3();
    failing = true;
    fireEvent.click(screen.getByRole("button", { name: /Usuń z Vestrano/ }));
    const dialog = await screen.findByRole("dialog");
    expect((await within(dialog).findByRole("alert")).textContent).not.toBe("");
    const remove = within(dialog).getByRole("button", { name: "Usuń" });
    expect(remove.hasAttribute("disabled")).toBe(true);
    fireEvent.click(remove);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(fake.commandsCalled()).not.toContain("warehouse_products_delete");
  });
});

// The import from offers: "kubek" answers 20 free offers of 45; the next search fails or has not
// answered yet. The import then takes the ticked offers shown, or the ids of all of the search they
// came from, read when the import is pressed.
describe("an import chosen on the page of an earlier search", () => {
  const candidate = (offerId: number): OfferCandidate => ({
    offerId,
    channel: { platform: "allegro", account: "sklep" },
    title: `Oferta ${offerId}`,
    thumbnailUrl: null,
    ean: null,
    price: { amountMinor: 1000, currency: "PLN" },
    quantity: 1,
    url: null,
    linkedProducts: [],
    eanProduct: null,
  });
  const offers = Array.from({ length: 20 }, (_, i) => candidate(i + 1));
  const never = new Promise<never>(() => undefined);
  // The offers "kubek" finds, read at each call; all free.
  let kubki = () => Array.from({ length: 45 }, (_, i) => candidate(i + 1));
  beforeEach(() => {
    kubki = () => Array.from({ length: 45 }, (_, i) => candidate(i + 1));
  });
  async function importDialog(next: "fails" | "held" | "answers") {
    fake
      .on("warehouse_offer_candidates", (a) => {
        const p = a.params as { search: string; pageIndex: number; pageSize: number };
        if (p.search === "kubek") {
          const all = kubki();
          return { rows: all.slice(p.pageIndex * p.pageSize, (p.pageIndex + 1) * p.pageSize), total: all.length, freeTotal: all.length };
        }
        if (next === "answers") return { rows: [], total: 0, freeTotal: 0 };
        if (next === "held") return never;
        throw "err_local_timeout";
      })
      .on("warehouse_import_offers", () => null);
    renderAt("/magazyn");
    fireEvent.click(await screen.findByRole("button", { name: "Importuj z ofert" }));
    const dialog = await screen.findByRole("dialog", { name: "Importuj z ofert" });
    fireEvent.change(within(dialog).getByLabelText("Szukaj oferty"), { target: { value: "kubek" } });
    await within(dialog).findByText("Oferta 1", {}, { timeout: 3000 });
    return dialog;
  }
  const imported = () => fake.calls.find((c) => c.cmd === "warehouse_import_offers")?.args;

  it.each(["fails", "held"] as const)("the next read %s: the ticked offers shown, never all of the new search", async (next) => {
    const dialog = await importDialog(next);
    const reads = fake.calls.filter((c) => c.cmd === "warehouse_offer_candidates").length;
    fireEvent.change(within(dialog).getByLabelText("Szukaj oferty"), { target: { value: "" } });
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "warehouse_offer_candidates").length).toBeGreaterThan(reads), { timeout: 3000 });
    if (next === "fails") await within(dialog).findByRole("alert");
    fireEvent.click(within(dialog).getByLabelText(/^Zaznacz wszystkie na stronie/));
    expect(within(dialog).queryByRole("button", { name: /Zaznacz wszystkie 45/ })).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Importuj (20)" }));
    await waitFor(() => expect(imported()).toEqual({ selection: { kind: "ids", offerIds: offers.map((o) => o.offerId) } }));
  });

  const without2 = (n: number) => Array.from({ length: n }, (_, i) => i + 1).filter((id) => id !== 2);
  it("all of the shown search is imported as the ids read when the import is pressed", async () => {
    const dialog = await importDialog("answers");
    fireEvent.click(within(dialog).getByLabelText(/^Zaznacz wszystkie na stronie/));
    fireEvent.click(await within(dialog).findByRole("button", { name: "Zaznacz wszystkie 45 aktywnych ofert" }));
    fireEvent.click(within(dialog).getByLabelText("Oferta 2"));
    const reads = fake.calls.filter((c) => c.cmd === "warehouse_offer_candidates").length;
    fireEvent.click(within(dialog).getByRole("button", { name: "Importuj (44)" }));
    await waitFor(() => expect(imported()).toEqual({ selection: { kind: "ids", offerIds: without2(45) } }));
    expect(fake.calls.filter((c) => c.cmd === "warehouse_offer_candidates").slice(reads).map((c) => c.args.params)).toEqual([
      { search: "kubek", channels: [], excludeOfferIds: [], ean: null, pageIndex: 0, pageSize: 200 },
    ]);
  });

  it.each([
    { name: "another offer came to match", change: () => (kubki = () => Array.from({ length: 46 }, (_, i) => candidate(i + 1))), count: 45, ids: without2(46) },
    { name: "an offer got a product meanwhile", change: () => (kubki = () => Array.from({ length: 45 }, (_, i) => (i === 9 ? { ...candidate(10), linkedProducts: [brief(product(1))] } : candidate(i + 1)))), count: 43, ids: without2(45).filter((id) => id !== 10) },
  ])("when $name, the import sends nothing until the new count is shown and pressed", async ({ change, count, ids }) => {
    const dialog = await importDialog("answers");
    fireEvent.click(within(dialog).getByLabelText(/^Zaznacz wszystkie na stronie/));
    fireEvent.click(await within(dialog).findByRole("button", { name: "Zaznacz wszystkie 45 aktywnych ofert" }));
    fireEvent.click(within(dialog).getByLabelText("Oferta 2"));
    change();
    fireEvent.click(within(dialog).getByRole("button", { name: "Importuj (44)" }));
    const again = await within(dialog).findByRole("button", { name: `Importuj (${count})` });
    expect(within(dialog).getByText(/Liczba pasujących ofert zmieniła się od wyświetlenia listy/)).toBeTruthy();
    expect(imported()).toBeUndefined();
    fireEvent.click(again);
    await waitFor(() => expect(imported()).toEqual({ selection: { kind: "ids", offerIds: ids } }));
  });

  it("sends no import when the ids of all of the search cannot be read, and shows why", async () => {
    const dialog = await importDialog("answers");
    fireEvent.click(within(dialog).getByLabelText(/^Zaznacz wszystkie na stronie/));
    fireEvent.click(await within(dialog).findByRole("button", { name: "Zaznacz wszystkie 45 aktywnych ofert" }));
    kubki = () => {
      throw "err_local_timeout";
    };
    fireEvent.click(within(dialog).getByRole("button", { name: "Importuj (45)" }));
    expect((await within(dialog).findByRole("alert")).textContent).not.toBe("");
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(imported()).toBeUndefined();
  });
});

/** The deliveries tab's new delivery from "Hurtownia" with product 1 picked. */
async function newDeliveryWithProduct() {
  sessionStorage.setItem("vestrano:magazyn:tab:v1", JSON.stringify("deliveries"));
  renderAt("/magazyn");
  fireEvent.click(await screen.findByRole("button", { name: "Nowa dostawa" }));
  const dialog = await screen.findByRole("dialog", { name: "Nowa dostawa" });
  fireEvent.change(within(dialog).getByLabelText("Dostawca"), { target: { value: "Hurtownia" } });
  fireEvent.click(within(dialog).getByRole("button", { name: "Dodaj produkty" }));
  const picker = await screen.findByRole("dialog", { name: "Produkty w dostawie" });
  fireEvent.click(await within(picker).findByRole("checkbox"));
  fireEvent.click(within(picker).getByRole("button", { name: "Zapisz wybór (1)" }));
  return dialog;
}

describe("delivery", () => {
  it("sends one key across failed accepts, and a new one after an edit", async () => {
    const keys: unknown[] = [];
    fake.on("warehouse_delivery_accept", (args) => {
      keys.push(args.idempotencyKey);
      throw "err_server_unavailable";
    });
    const dialog = await newDeliveryWithProduct();
    await within(dialog).findByText("Produkt 1");

    const accept = within(dialog).getByRole("button", { name: "Przyjmij dostawę" });
    fireEvent.click(accept);
    await waitFor(() => expect(keys).toHaveLength(1));
    await waitFor(() => expect(accept.hasAttribute("disabled")).toBe(false));
    fireEvent.click(accept);
    await waitFor(() => expect(keys).toHaveLength(2));
    expect(keys[1]).toBe(keys[0]);
    await waitFor(() => expect(accept.hasAttribute("disabled")).toBe(false));
    fireEvent.change(within(dialog).getByLabelText("Dostawca"), { target: { value: "Hurtownia B" } });
    fireEvent.click(accept);
    await waitFor(() => expect(keys).toHaveLength(3));
    expect(keys[2]).not.toBe(keys[0]);
    const sent = fake.calls.filter((c) => c.cmd === "warehouse_delivery_accept").at(-1)!.args;
    expect(sent).toMatchObject({ deliveryId: null, draft: { supplier: "Hurtownia B", lines: [{ productId: 1, quantity: 1 }] } });
  });

  it("blocks a quantity of 0 and does not call the program", async () => {
    fake.on("warehouse_delivery_accept", () => null);
    const dialog = await newDeliveryWithProduct();
    const quantity = await within(dialog).findByLabelText("Ilość: Produkt 1");
    fireEvent.change(quantity, { target: { value: "0" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Przyjmij dostawę" }));
    await waitFor(() => expect(quantity.getAttribute("aria-invalid")).toBe("true"));
    expect(fake.commandsCalled()).not.toContain("warehouse_delivery_accept");
  });
});

describe("product settings", () => {
  it("edits a linked offer's set composition and sends it with the product", async () => {
    const set = product(2, {
      quantity: 10,
      offers: [{ offerId: 7, channel: { platform: "allegro", account: "sklep" }, quantity: 3, price: { amountMinor: 1000, currency: "PLN" }, url: null }],
    });
    fake
      .on("warehouse_products_page", () => ({ rows: [set], total: 1 }))
      .on("warehouse_offers_by_ids", () => [
        {
          offerId: 7,
          channel: { platform: "allegro", account: "sklep" },
          title: "Zestaw prezentowy",
          thumbnailUrl: null,
          ean: null,
          price: { amountMinor: 1000, currency: "PLN" },
          quantity: 3,
          url: null,
          linkedProducts: [brief(set), brief(product(3))],
          eanProduct: null,
        },
      ])
      .on("warehouse_bundle_product_stocks", () => [
        { productId: 2, quantity: 10, reserved: 0 },
        { productId: 3, quantity: 4, reserved: 0 },
      ])
      .on("warehouse_map_load", () => ({ yards: [], placements: [] }))
      .on("warehouse_product_update", () => null);
    renderAt("/magazyn");
    fireEvent.click(await screen.findByRole("button", { name: "Ustawienia: Produkt 2" }));
    const dialog = await screen.findByRole("dialog", { name: "Ustawienia produktu" });
    const edit = await within(dialog).findByRole("button", { name: /Oferta to zestaw · edytuj skład/ });
    expect(edit.textContent).toContain("1 × Produkt 2, 1 × Produkt 3");

    fireEvent.click(edit);
    const composition = await screen.findByRole("dialog", { name: "Produkty w zestawie" });
    expect(within(composition).getByText("Zestaw prezentowy")).toBeTruthy();
    fireEvent.click(within(composition).getByRole("button", { name: "Więcej sztuk: Produkt 2" }));
    fireEvent.click(within(composition).getByRole("button", { name: "Zapisz zestaw (3)" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Produkty w zestawie" })).toBeNull());
    expect(within(dialog).getByRole("button", { name: /Oferta to zestaw/ }).textContent).toContain("2 × Produkt 2, 1 × Produkt 3");

    const save = within(dialog).getByRole("button", { name: "Zapisz" });
    await waitFor(() => expect(save.hasAttribute("disabled")).toBe(false));
    fireEvent.click(save);
    await waitFor(() => expect(fake.commandsCalled()).toContain("warehouse_product_update"));
    const sent = fake.calls.find((c) => c.cmd === "warehouse_product_update")!.args as { product: { settings: { bundles: unknown } } };
    expect(sent.product.settings.bundles).toEqual([{ offerId: 7, productIds: [2, 2, 3] }]);
  });
});

// A product sold past its stock shows it below zero; the seller edits its name and saves it with the
// stock as shown (the program keeps the stock it holds then), while a stock typed below zero is refused.
describe("a product whose stock went below zero", () => {
  it("is saved with its stock as shown, and a typed stock below zero is not sent", async () => {
    const sold = product(1, {
      quantity: -3,
      syncStock: true,
      offers: [{ offerId: 7, channel: { platform: "allegro", account: "sklep" }, quantity: 2, price: { amountMinor: 1000, currency: "PLN" }, url: null }],
    });
    fake
      .on("warehouse_products_page", () => ({ rows: [sold], total: 1 }))
      .on("warehouse_offers_by_ids", () => [])
      .on("warehouse_bundle_product_stocks", () => [{ productId: 1, quantity: -3, reserved: 0 }])
      .on("warehouse_map_load", () => ({ yards: [], placements: [] }))
      .on("warehouse_product_update", () => null);
    renderAt("/magazyn");
    fireEvent.click(await screen.findByRole("button", { name: "Ustawienia: Produkt 1" }));
    const dialog = await screen.findByRole("dialog", { name: "Ustawienia produktu" });
    fireEvent.change(within(dialog).getByLabelText("Tytuł"), { target: { value: "Kubek nowy" } });
    const save = within(dialog).getByRole("button", { name: "Zapisz" });
    await waitFor(() => expect(save.hasAttribute("disabled")).toBe(false));
    const stock = await within(dialog).findByLabelText("Stan w magazynie");
    expect((stock as HTMLInputElement).value).toBe("-3");

    fireEvent.change(stock, { target: { value: "-5" } });
    fireEvent.click(save);
    await waitFor(() => expect(within(dialog).getByLabelText("Ilość").getAttribute("aria-invalid")).toBe("true"));
    expect(fake.commandsCalled()).not.toContain("warehouse_product_update");

    fireEvent.change(within(dialog).getByLabelText("Ilość"), { target: { value: "-3" } });
    fireEvent.click(save);
    await waitFor(() => expect(fake.commandsCalled()).toContain("warehouse_product_update"));
    const sent = fake.calls.find((c) => c.cmd === "warehouse_product_update")!.args as {
      productId: number;
      product: { name: string; quantity: number; baseQuantity: number; settings: { stockQuantity: number | null } };
    };
    expect(sent.productId).toBe(1);
    expect(sent.product).toMatchObject({ name: "Kubek nowy", quantity: -3, baseQuantity: -3, settings: { stockQuantity: -3 } });
  });
});

describe("a product the import replaced", () => {
  it("says so where the seller saved, offers to open the catalogue again and asks for no retry", async () => {
    fake
      .on("warehouse_map_load", () => ({ yards: [], placements: [] }))
      .on("warehouse_offers_by_ids", () => [])
      .on("warehouse_bundle_product_stocks", () => [])
      .fail("warehouse_product_update", "err_warehouse_import_replaced");
    renderAt("/magazyn");
    fireEvent.click(await screen.findByRole("button", { name: "Ustawienia: Produkt 2" }));
    const dialog = await screen.findByRole("dialog", { name: "Ustawienia produktu" });
    const save = within(dialog).getByRole("button", { name: "Zapisz" });
    await waitFor(() => expect(save.hasAttribute("disabled")).toBe(false));
    fireEvent.click(save);
    const alert = await within(dialog).findByRole("alert");
    expect(alert.textContent).toContain("Import magazynu zastąpił ten produkt nowym katalogiem z pliku");
    expect(alert.textContent).not.toMatch(/Spróbuj ponownie/);
    expect(save.hasAttribute("disabled")).toBe(true);
    const pages = fake.calls.filter((c) => c.cmd === "warehouse_products_page").length;
    fireEvent.click(within(alert).getByRole("button", { name: "Otwórz katalog ponownie" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Ustawienia produktu" })).toBeNull());
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "warehouse_products_page").length).toBeGreaterThan(pages));
  });
});

describe("orders whose stock an import left unsettled", () => {
  const order = (orderId: number, lines: { name: string; quantity: number; kind: "notTaken" | "notGivenBack" }[]) => ({
    orderId,
    externalId: `A-${orderId}`,
    orderedAt: "2026-12-18T09:30:00Z",
    platform: "allegro",
    account: "sklep",
    lines,
  });
  it("are counted, each way, and every one listed page by page with the pieces summed per offer", async () => {
    // 23 orders: more than the notice's first page of 10.
    const all = Array.from({ length: 23 }, (_, i) =>
      order(100 - i, i === 0 ? [{ name: "Kubek", quantity: 2, kind: "notGivenBack" }, { name: "Podstawka", quantity: 1, kind: "notTaken" }] : [{ name: "Kubek", quantity: 1, kind: "notTaken" }]),
    );
    fake
      .on("warehouse_events_page", () => ({ rows: [], total: 0 }))
      .on("warehouse_unlinked_orders", () => ({ total: 23, pieces: 23, piecesNotGivenBack: 2, offersUnlinked: 2, orders: all.slice(0, 10) }))
      .on("warehouse_unlinked_orders_page", (args) => {
        const { pageIndex, pageSize } = args.params as { pageIndex: number; pageSize: number };
        return { rows: all.slice(pageIndex * pageSize, (pageIndex + 1) * pageSize), total: all.length };
      })
      .on("warehouse_unlinked_offer_pieces_page", () => ({
        rows: [
          { offerId: 7, name: "Kubek", externalId: "7700", platform: "allegro", account: "sklep", orders: 23, notTaken: 22, notGivenBack: 2 },
          { offerId: 8, name: "Podstawka", externalId: null, platform: "allegro", account: "sklep", orders: 1, notTaken: 1, notGivenBack: 0 },
        ],
        total: 2,
      }));
    renderAt("/magazyn");
    fireEvent.click(await screen.findByRole("tab", { name: /Dziennik zdarzeń/ }));
    const notice = (await screen.findByRole("heading", { name: "23 zamówienia ze stanem nierozliczonym po imporcie magazynu" })).closest("section")!;
    expect(notice.textContent).toContain("23 sztuki nie zostały zdjęte ze stanu.");
    expect(notice.textContent).toContain("2 sztuki zamówień anulowanych po imporcie nie wróciły na stan");
    expect(notice.textContent).toContain("Bez produktu są wciąż 2 oferty.");
    const list = await within(notice).findByRole("list", { name: "Zamówienia" });
    await waitFor(() => expect(within(list).getAllByRole("listitem")).toHaveLength(10));
    expect(within(list).getAllByRole("listitem")[0].textContent).toContain("sklep · A-100");
    expect(Array.from(within(list).getAllByRole("listitem")[0].querySelectorAll("[data-line] > span:first-child")).map((e) => e.textContent)).toEqual([
      "Kubek × 2 (nie wróciło na stan)",
      "Podstawka × 1",
    ]);
    // The last page holds the last orders: every one can be read.
    fireEvent.click(within(notice).getByRole("button", { name: "Następna strona" }));
    await waitFor(() => expect(within(notice).getAllByRole("listitem")[0].textContent).toContain("A-90"));
    fireEvent.click(within(notice).getByRole("button", { name: "Następna strona" }));
    await waitFor(() => expect(within(notice).getAllByRole("listitem")).toHaveLength(3));
    expect(within(notice).getAllByRole("listitem")[2].textContent).toContain("A-78");
    expect(fake.calls.filter((c) => c.cmd === "warehouse_unlinked_orders_page").map((c) => c.args.params)).toContainEqual({ pageIndex: 2, pageSize: 10 });
    // The pieces per offer.
    fireEvent.click(within(notice).getByRole("radio", { name: "Sztuki według ofert" }));
    // The table shows at once and its rows when their page comes: wait for the rows themselves.
    const table = await within(notice).findByRole("table");
    const cells = () => within(table).getAllByRole("row").slice(1).map((r) => Array.from(r.querySelectorAll("td")).map((c) => c.textContent));
    await waitFor(() =>
      expect(cells()).toEqual([
        ["Kubek", "Allegro · sklep · 7700", "23", "22", "2"],
        ["Podstawka", "Allegro · sklep", "1", "1", "0"],
      ]),
    );
  });
  // Each line says why it could not be settled, where that is more than an offer without a product.
  it.each([
    { reason: "unlinked", shown: "Kubek × 3 (nie wróciło na stan)" },
    {
      reason: "set",
      shown: "Kubek × 3 (nie wróciło na stan) — oferta była zestawem kilku produktów, więc nie wiadomo, który produkt zastąpił zdjęty",
    },
    {
      reason: "moved",
      shown: "Kubek × 3 (nie wróciło na stan) — przed importem oferta zamówienia nie była już powiązana z produktem, z którego zdjęło sztuki",
    },
    {
      reason: "several",
      shown: "Kubek × 3 (nie wróciło na stan) — oferta łączy teraz kilka produktów, więc nie wiadomo, który z nich zastąpił zdjęty",
    },
  ])("name why a line is unsettled: $reason", async ({ reason, shown }) => {
    const listed = { ...order(5, [{ name: "Kubek", quantity: 3, kind: "notGivenBack" }]) };
    listed.lines = [{ ...listed.lines[0], reason } as (typeof listed.lines)[number]];
    fake
      .on("warehouse_events_page", () => ({ rows: [], total: 0 }))
      .on("warehouse_unlinked_orders", () => ({ total: 1, pieces: 0, piecesNotGivenBack: 3, offersUnlinked: 0, orders: [listed] }))
      .on("warehouse_unlinked_orders_page", () => ({ rows: [listed], total: 1 }));
    renderAt("/magazyn");
    fireEvent.click(await screen.findByRole("tab", { name: /Dziennik zdarzeń/ }));
    const notice = (await screen.findByRole("heading", { name: "1 zamówienie ze stanem nierozliczonym po imporcie magazynu" })).closest("section")!;
    const list = await within(notice).findByRole("list", { name: "Zamówienia" });
    await waitFor(() => expect(within(list).getAllByRole("listitem")[0].textContent).toContain(shown));
    if (reason === "unlinked") expect(within(list).getAllByRole("listitem")[0].textContent).not.toContain(" — ");
  });
});

describe("the seller's hand on a listed line", () => {
  const line = (over: Record<string, unknown>) => ({
    name: "Zestaw kubków",
    quantity: 2,
    kind: "notGivenBack",
    reason: "unlinked",
    way: "hand",
    offerId: 7,
    productId: 0,
    products: [],
    ...over,
  });
  const order = (lines: unknown[]) => ({ orderId: 5, externalId: "A-5", orderedAt: "2026-12-18T09:30:00Z", platform: "allegro", account: "sklep", lines });
  // Each line names the products to set right, says who moves them, and its mark is sent as the line was listed.
  it.each([
    {
      name: "a set the seller sets by hand",
      given: line({ products: [{ name: "Kubek biały", sku: "K-1", pieces: 2 }, { name: "Podstawka", sku: "", pieces: 4 }] }),
      shown: "Zestaw kubków: Kubek biały (SKU K-1) × 2, Podstawka × 4 (nie wróciło na stan)",
      way: "do ustawienia ręcznie",
    },
    {
      name: "a replaced product the program settles at the link",
      given: line({ kind: "notTaken", productId: 31, products: [{ name: "Kubek", sku: "K", pieces: 2 }] }),
      shown: "Zestaw kubków: Kubek (SKU K) × 2",
      way: "rozliczy program po powiązaniu oferty z jednym produktem",
    },
    {
      name: "pieces kept in offer units by an earlier version",
      given: line({ reason: "offerUnits", offerId: 9, productId: 0 }),
      shown:
        "Zestaw kubków × 2 szt. oferty (nie wróciło na stan) — wcześniejsza wersja programu zapisała je w sztukach oferty, więc nie wiadomo, ile sztuk którego produktu to było",
      way: "do ustawienia ręcznie",
    },
  ])("$name", async ({ given, shown, way }) => {
    const listed = { rows: [order([{ ...given, way: given.productId === 31 ? "program" : "hand" }])], total: 1 };
    let marked = false;
    fake
      .on("warehouse_events_page", () => ({ rows: [], total: 0 }))
      .on("warehouse_unlinked_orders", () =>
        marked ? { total: 0, pieces: 0, piecesNotGivenBack: 0, offersUnlinked: 0, orders: [] } : { total: 1, pieces: 2, piecesNotGivenBack: 0, offersUnlinked: 0, orders: listed.rows },
      )
      .on("warehouse_unlinked_orders_page", () => (marked ? { rows: [], total: 0 } : listed))
      .on("warehouse_unlinked_line_mark", () => {
        marked = true;
        return { marked: true };
      });
    renderAt("/magazyn");
    fireEvent.click(await screen.findByRole("tab", { name: /Dziennik zdarzeń/ }));
    const notice = (await screen.findByRole("heading", { name: "1 zamówienie ze stanem nierozliczonym po imporcie magazynu" })).closest("section")!;
    const item = await within(notice).findByRole("listitem");
    await waitFor(() => expect(item.querySelector("[data-line] > span:first-child")?.textContent).toBe(shown));
    expect(item.textContent).toContain(way);
    fireEvent.click(within(item).getByRole("button", { name: `Oznacz jako ustawione ręcznie: ${shown}` }));
    await waitFor(() => expect(screen.queryByRole("heading", { name: /nierozliczonym/ })).toBeNull());
    const g = given as { offerId: number; productId: number; kind: string };
    expect(fake.calls.filter((c) => c.cmd === "warehouse_unlinked_line_mark").map((c) => c.args)).toEqual([
      { mark: { orderId: 5, offerId: g.offerId, productId: g.productId, kind: g.kind, quantity: 2 } },
    ]);
  });
  // Two lines of one order share their product through two offers: the mark of the second carries its own offer, and
  // the first stays listed with its own button.
  it("a mark of one of two lines of the same product is sent for that line alone", async () => {
    const cup = [{ name: "Kubek", sku: "K", pieces: 2 }];
    const first = line({ name: "Kubek biały", kind: "notTaken", offerId: 7, productId: 31, products: cup });
    const second = line({ name: "Kubek w zestawie", kind: "notTaken", offerId: 9, productId: 31, quantity: 3, products: cup });
    let lines = [first, second];
    const listed = () => ({ rows: [order(lines)], total: 1 });
    fake
      .on("warehouse_events_page", () => ({ rows: [], total: 0 }))
      .on("warehouse_unlinked_orders", () => ({ total: 1, pieces: 5, piecesNotGivenBack: 0, offersUnlinked: 0, orders: listed().rows }))
      .on("warehouse_unlinked_orders_page", () => listed())
      .on("warehouse_unlinked_line_mark", () => {
        lines = [first];
        return { marked: true };
      });
    renderAt("/magazyn");
    fireEvent.click(await screen.findByRole("tab", { name: /Dziennik zdarzeń/ }));
    const notice = (await screen.findByRole("heading", { name: "1 zamówienie ze stanem nierozliczonym po imporcie magazynu" })).closest("section")!;
    const firstButton = "Oznacz jako ustawione ręcznie: Kubek biały: Kubek (SKU K) × 2";
    const secondButton = "Oznacz jako ustawione ręcznie: Kubek w zestawie: Kubek (SKU K) × 2";
    fireEvent.click(await within(notice).findByRole("button", { name: secondButton }));
    await waitFor(() => expect(within(notice).queryByRole("button", { name: secondButton })).toBeNull());
    expect(within(notice).getByRole("button", { name: firstButton })).toBeTruthy();
    expect(fake.calls.filter((c) => c.cmd === "warehouse_unlinked_line_mark").map((c) => c.args)).toEqual([
      { mark: { orderId: 5, offerId: 9, productId: 31, kind: "notTaken", quantity: 3 } },
    ]);
  });
});

describe("what the list tells of the seller's hand", () => {
  const line = (over: Record<string, unknown>) => ({
    name: "Kubek",
    quantity: 5,
    kind: "undoneByCancel",
    reason: "unlinked",
    way: "hand",
    offerId: 7,
    productId: 0,
    products: [{ name: "Kubek", sku: "K-1", pieces: 5 }],
    ...over,
  });
  const order = (lines: unknown[]) => ({ orderId: 5, externalId: "A-5", orderedAt: "2026-12-18T09:30:00Z", platform: "allegro", account: "sklep", lines });
  const serve = (lines: unknown[], answer: unknown) => {
    let pressed = false;
    fake
      .on("warehouse_events_page", () => ({ rows: [], total: 0 }))
      .on("warehouse_unlinked_orders", () =>
        pressed ? { total: 0, pieces: 0, piecesNotGivenBack: 0, offersUnlinked: 0, orders: [] } : { total: 1, pieces: 0, piecesNotGivenBack: 0, offersUnlinked: 0, orders: [order(lines)] },
      )
      .on("warehouse_unlinked_orders_page", () => (pressed ? { rows: [], total: 0 } : { rows: [order(lines)], total: 1 }))
      .on("warehouse_unlinked_line_mark", () => {
        pressed = true;
        return answer;
      });
  };
  const notice = async () => {
    renderAt("/magazyn");
    fireEvent.click(await screen.findByRole("tab", { name: /Dziennik zdarzeń/ }));
    return (await screen.findByRole("heading", { name: "1 zamówienie ze stanem nierozliczonym po imporcie magazynu" })).closest("section")!;
  };
  // A line the order's change undid says what to put back, in the seller's words, and takes either answer.
  it.each([
    {
      kind: "undoneByCancel",
      shown: "Kubek: Kubek (SKU K-1) × 5 — zamówienie anulowane — jeśli stan był poprawiony ręcznie, przywróć go: oddaj te sztuki na stan",
      press: /^Nie poprawiano: /,
      sent: { neverDone: true },
    },
    {
      kind: "undoneByRestore",
      shown: "Kubek: Kubek (SKU K-1) × 5 — anulowanie zamówienia cofnięte — jeśli stan był poprawiony ręcznie, przywróć go: zdejmij te sztuki ze stanu",
      press: /^Oznacz jako ustawione ręcznie: /,
      sent: {},
    },
  ])("a line undone by the order's change: $kind", async ({ kind, shown, press, sent }) => {
    serve([line({ kind })], { marked: true });
    const item = await within(await notice()).findByRole("listitem");
    await waitFor(() => expect(item.querySelector("[data-line] > span:first-child")?.textContent).toBe(shown));
    expect(item.textContent).not.toContain("do ustawienia ręcznie");
    fireEvent.click(within(item).getByRole("button", { name: press }));
    await waitFor(() => expect(screen.queryByRole("heading", { name: /nierozliczonym/ })).toBeNull());
    expect(fake.calls.filter((c) => c.cmd === "warehouse_unlinked_line_mark").map((c) => c.args)).toEqual([
      { mark: { orderId: 5, offerId: 7, productId: 0, kind, ...sent, quantity: 5 } },
    ]);
  });
  // A line its order's edit changed says both counts and the difference, each product's where it names them; the
  // seller answers a line of what was asked with either word, and a marked line by setting it.
  it.each([
    {
      name: "asked, the order takes fewer",
      given: { kind: "editedByOrder", quantity: 3, before: 5, products: [] },
      shown: "Kubek — zamówienie zmienione: było 5 szt., jest 3 szt. — jeśli stan był poprawiony ręcznie, popraw go o różnicę: oddaj 2 szt. na stan",
      neverDone: true,
    },
    {
      name: "asked, the order takes more, its products named",
      given: { kind: "editedByOrder", quantity: 8, before: 5, products: [{ name: "Kubek", sku: "K-1", pieces: 3 }, { name: "Podstawka", sku: "", pieces: 6 }] },
      shown:
        "Kubek — zamówienie zmienione: było 5 szt., jest 8 szt. — jeśli stan był poprawiony ręcznie, popraw go o różnicę: zdejmij ze stanu Kubek (SKU K-1) × 3, Podstawka × 6",
      neverDone: true,
    },
    {
      name: "asked, the item gone",
      given: { kind: "editedByOrder", quantity: 0, before: 5, products: [{ name: "Kubek", sku: "K-1", pieces: 5 }] },
      shown:
        "Kubek — zamówienie zmienione: było 5 szt., jest 0 szt. — jeśli stan był poprawiony ręcznie, popraw go o różnicę: oddaj na stan Kubek (SKU K-1) × 5",
      neverDone: true,
    },
    {
      name: "marked, the order takes fewer",
      given: { kind: "editedAfterMark", reason: "marked", quantity: 3, before: 5, products: [] },
      shown:
        "Kubek — zamówienie zmienione po oznaczeniu jako ustawione: było 5 szt., jest 3 szt. — popraw stan ustawiony ręcznie o różnicę: oddaj 2 szt. na stan",
      neverDone: false,
    },
    {
      name: "marked, the order takes more",
      given: { kind: "editedAfterMark", reason: "marked", quantity: 7, before: 5, products: [] },
      shown:
        "Kubek — zamówienie zmienione po oznaczeniu jako ustawione: było 5 szt., jest 7 szt. — popraw stan ustawiony ręcznie o różnicę: zdejmij 2 szt. ze stanu",
      neverDone: false,
    },
  ])("a line its order's edit changed: $name", async ({ given, shown, neverDone }) => {
    serve([line(given)], { marked: true });
    const item = await within(await notice()).findByRole("listitem");
    await waitFor(() => expect(item.querySelector("[data-line] > span:first-child")?.textContent).toBe(shown));
    expect(item.textContent).not.toContain("do ustawienia ręcznie");
    expect(within(item).queryByRole("button", { name: /^Nie poprawiano: / }) !== null).toBe(neverDone);
    fireEvent.click(within(item).getByRole("button", { name: `Oznacz jako ustawione ręcznie: ${shown}` }));
    await waitFor(() => expect(screen.queryByRole("heading", { name: /nierozliczonym/ })).toBeNull());
    expect(fake.calls.filter((c) => c.cmd === "warehouse_unlinked_line_mark").map((c) => c.args)).toEqual([
      { mark: { orderId: 5, offerId: 7, productId: 0, kind: given.kind, quantity: given.quantity } },
    ]);
  });
  it("the English text of a line its order's edit changed", () => {
    const t = i18n.getFixedT("en");
    expect(t("warehouse.unlinked.editedByOrder.back", { line: "Mug", before: 5, after: 3, count: 2 })).toBe(
      "Mug — order changed: was 5 pcs, now 3 pcs — if the stock was corrected by hand, correct it by the difference: put 2 pcs back in stock",
    );
  });
  it("a line the program settles warns that a correction by hand would count twice", async () => {
    serve([line({ kind: "notGivenBack", way: "program", productId: 31 })], { marked: true });
    const item = await within(await notice()).findByRole("listitem");
    await waitFor(() => expect(item.textContent).toContain("poprawka ręczna zostałaby policzona dwa razy"));
    expect(within(item).queryByRole("button", { name: /^Nie poprawiano: / })).toBeNull();
  });
  // A mark that comes after the program settled the line is told where the seller pressed, with what moved.
  it.each([
    {
      name: "settled by the program first",
      answer: { marked: false, settled: { eventId: 42, name: "Kubek z pliku", sku: "K-9", pieces: 2, givenBack: true } },
      told: "Tej pozycji nie oznaczono: program rozliczył ją wcześniej — Kubek z pliku (SKU K-9) × 2 wróciło na stan (zdarzenie #42). Jeśli stan był też poprawiony ręcznie, cofnij tę poprawkę.",
    },
    {
      name: "changed since it was shown",
      answer: { marked: false },
      told: "Tej pozycji nie oznaczono: zmieniła się od chwili wyświetlenia. Lista jest odświeżona — sprawdź pozycję jeszcze raz.",
    },
  ])("a late mark: $name", async ({ answer, told }) => {
    serve([line({ kind: "notGivenBack", way: "program", productId: 31 })], answer);
    const section = await notice();
    const item = await within(section).findByRole("listitem");
    fireEvent.click(await within(item).findByRole("button", { name: /Oznacz jako ustawione ręcznie/ }));
    expect((await within(section).findByRole("status")).textContent).toBe(told);
    // The notice stays while it tells, though nothing is listed any more.
    await waitFor(() => expect(within(section).queryAllByRole("listitem")).toHaveLength(0));
    expect(screen.getByRole("status").textContent).toBe(told);
  });
});

describe("offers an import left without a product", () => {
  it("are a filter of the Katalog, with the way back that links the page's offers again by EAN", async () => {
    let unlinked = [
      { offerId: 7, title: "Kubek biały", externalId: "7700", ean: "5901234123457", platform: "allegro", account: "sklep", importedAt: "2026-12-18T09:30:00Z" },
      { offerId: 8, title: "Podstawka", externalId: "7701", ean: null, platform: "allegro", account: "sklep", importedAt: "2026-12-18T09:30:00Z" },
    ];
    fake
      .on("warehouse_import_unlinked_offers_page", () => ({ rows: unlinked, total: unlinked.length }))
      .on("warehouse_import_offers", () => {
        unlinked = [];
        return { created: 1, assigned: 1 };
      });
    renderAt("/magazyn");
    const filter = await screen.findByRole("switch", { name: "Oferty bez produktu (2)" });
    expect(await screen.findByText("Produkt 1")).toBeTruthy();
    fireEvent.click(filter);
    const table = await screen.findByRole("table");
    await waitFor(() => expect(within(table).getAllByRole("row")).toHaveLength(3));
    expect(within(table).getAllByRole("row")[1].textContent).toContain("Kubek biały");
    expect(within(table).getAllByRole("row")[2].textContent).toContain("brak EAN");
    expect(screen.queryByText("Produkt 1")).toBeNull();
    expect(screen.getByText(/„Importuj z ofert” powiąże je ponownie z produktami po EAN-ie/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Importuj z ofert: 2 oferty z tej strony" }));
    await waitFor(() => expect(fake.commandsCalled()).toContain("warehouse_import_offers"));
    expect(fake.calls.find((c) => c.cmd === "warehouse_import_offers")?.args).toEqual({ selection: { kind: "ids", offerIds: [7, 8] } });
    expect(await screen.findByText("Żadna oferta nie została bez produktu.")).toBeTruthy();
    // Back to the products.
    fireEvent.click(screen.getByRole("switch", { name: "Oferty bez produktu (0)" }));
    expect(await screen.findByText("Produkt 1")).toBeTruthy();
    expect(screen.queryByRole("switch")).toBeNull();
  });
});

// Rows that leave the last page (imported, marked) leave the seller on a page past the end: the list
// moves to the last page that has rows, and says "none left" only when none are.
describe("a list of what an import left, past its last page", () => {
  const unlinkedOffer = (i: number) => ({ offerId: 100 + i, title: `Oferta ${i}`, externalId: null, ean: null, platform: "allegro", account: "sklep", importedAt: "2026-12-18T09:30:00Z" });
  const unlinkedOrder = (i: number) => ({
    orderId: 100 + i,
    externalId: `A-${i}`,
    orderedAt: "2026-12-18T09:30:00Z",
    platform: "allegro",
    account: "sklep",
    lines: [{ name: `Kubek ${i}`, quantity: 1, kind: "notTaken", reason: "unlinked", way: "hand", offerId: 7, productId: 0, products: [] }],
  });
  const paged = <R,>(rows: () => R[]) => (a: Record<string, unknown>) => {
    const p = a.params as { pageIndex: number; pageSize: number };
    return { rows: rows().slice(p.pageIndex * p.pageSize, (p.pageIndex + 1) * p.pageSize), total: rows().length };
  };
  it.each([
    {
      name: "offers without a product: the one offer of page 2 imported",
      left: 20,
      showing: "Wyświetlanie 1–20 z 20",
      open: async () => {
        let offers = Array.from({ length: 21 }, (_, i) => unlinkedOffer(i));
        fake.on("warehouse_import_unlinked_offers_page", paged(() => offers)).on("warehouse_import_offers", (a) => {
          const ids = (a.selection as { offerIds: number[] }).offerIds;
          offers = offers.filter((o) => !ids.includes(o.offerId));
          return null;
        });
        renderAt("/magazyn");
        fireEvent.click(await screen.findByRole("switch", { name: "Oferty bez produktu (21)" }));
        await screen.findByText("Oferta 0");
        fireEvent.click(screen.getByRole("button", { name: "Następna strona" }));
        await screen.findByText("Oferta 20");
        fireEvent.click(screen.getByRole("button", { name: "Importuj z ofert: 1 oferta z tej strony" }));
        await waitFor(() => expect(screen.queryByText("Oferta 20")).toBeNull());
        return { area: document.body, listed: () => screen.queryAllByText(/^Oferta \d+$/).length, empty: "Żadna oferta nie została bez produktu." };
      },
    },
    {
      name: "unsettled orders: the one order of page 2 marked",
      left: 10,
      showing: null,
      open: async () => {
        let orders = Array.from({ length: 11 }, (_, i) => unlinkedOrder(i));
        fake
          .on("warehouse_events_page", () => ({ rows: [], total: 0 }))
          .on("warehouse_unlinked_orders", () => ({ total: orders.length, pieces: orders.length, piecesNotGivenBack: 0, offersUnlinked: 1, orders: orders.slice(0, 10) }))
          .on("warehouse_unlinked_orders_page", paged(() => orders))
          .on("warehouse_unlinked_line_mark", (a) => {
            orders = orders.filter((o) => o.orderId !== (a.mark as { orderId: number }).orderId);
            return { marked: true };
          });
        renderAt("/magazyn");
        fireEvent.click(await screen.findByRole("tab", { name: /Dziennik zdarzeń/ }));
        const notice = (await screen.findByRole("heading", { name: /11 zamówień/ })).closest("section")!;
        await within(notice).findByText(/A-0/);
        fireEvent.click(within(notice).getByRole("button", { name: "Następna strona" }));
        const item = (await within(notice).findByText(/A-10/)).closest("li")!;
        fireEvent.click(within(item).getByRole("button", { name: /Oznacz jako ustawione ręcznie/ }));
        await within(notice).findByRole("heading", { name: /10 zamówień/ });
        return { area: notice, listed: () => within(notice).queryAllByRole("listitem").length, empty: null };
      },
    },
  ])("$name", async ({ left, showing, open }) => {
    const { area, listed, empty } = await open();
    await waitFor(() => expect(listed()).toBe(left));
    if (empty) expect(within(area).queryByText(empty)).toBeNull();
    if (showing) expect(within(area).getByText(showing)).toBeTruthy();
  });
});

describe("stock event", () => {
  const event: WarehouseEvent = {
    id: 7,
    at: "2026-12-17T10:00:00Z",
    type: "delivery",
    status: "partial",
    changes: [
      {
        productId: 1,
        name: "Kubek",
        sku: "K-1",
        stockBefore: 2,
        stockAfter: 7,
        offers: [
          { offerId: 11, channel: { platform: "allegro", account: "sklep" }, quantity: 7, status: "success" },
          { offerId: 12, channel: { platform: "erli", account: "sklep" }, quantity: 7, status: "error", error: "err_not_available" },
        ],
      },
      {
        productId: 2,
        name: "Talerz",
        sku: "T-1",
        stockBefore: 0,
        stockAfter: 3,
        offers: [{ offerId: 13, channel: { platform: "allegro", account: "sklep" }, quantity: 3, status: "success" }],
      },
    ],
  };

  it("opens products with a failed push, tells the counts and the push error", async () => {
    fake.on("warehouse_event", () => event);
    renderAt("/magazyn/zdarzenie/7");
    await screen.findByText("Kubek");
    expect(screen.getByText("2 produkty")).toBeTruthy();
    expect(screen.getByText("2 oferty zaktualizowane")).toBeTruthy();
    expect(screen.getByText("1 oferta z błędem").className).toContain("text-danger-fg");
    expect(screen.getAllByText("Wysyłka ilości na tę platformę nie jest jeszcze dostępna.").length).toBeGreaterThan(0);
    const [kubek, talerz] = screen.getAllByRole("button", { expanded: true }).concat(screen.getAllByRole("button", { expanded: false }));
    expect(kubek.textContent).toContain("Kubek");
    expect(talerz.textContent).toContain("Talerz");
    fireEvent.click(kubek);
    expect(kubek.getAttribute("aria-expanded")).toBe("false");
    expect(screen.getByRole("button", { name: "Spróbuj ponownie" })).toBeTruthy();
  });

  it.each([["abc"], ["99"]])("goes back to the warehouse for the id %s", async (id) => {
    fake.on("warehouse_event", () => null);
    renderAt(`/magazyn/zdarzenie/${id}`);
    await screen.findByRole("tab", { name: "Katalog" });
  });
});
