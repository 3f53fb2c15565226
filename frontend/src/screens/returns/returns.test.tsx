// The returns list and the receive screen against a fake program.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { resetSessionForTests, signIn } from "../../api/session";
import { FakeTransport, flush } from "../../test/fakeTransport";
import { TransportError, setTransport } from "../../transport/transport";
import type { ReturnDetails, ReturnsPageRow } from "./api";
import { RefundDialog, RejectDialog } from "./ReceiveDialogs";
import ReceiveScreen from "./ReceiveScreen";
import { buildWorkingItems, isClosed, rejectPending, rowAction } from "./rules";
import { returnsStore } from "../../stores/returns";
import ReturnsScreen from "./ReturnsScreen";
import { setLanguage } from "../../i18n";

const PLN = (amountMinor: number) => ({ currency: "PLN", amountMinor });

function row(id: string, over: Partial<ReturnsPageRow> = {}): ReturnsPageRow {
  return {
    id,
    reportedAt: "2026-12-05T13:30:00.000Z",
    itemImageList: [{ imgUrl: "", offerName: `Kubek ${id}`, count: 1, offerId: "o", offerUrl: "" }],
    itemCount: 1,
    customerName: "Anna Nowak",
    customerCity: "Kraków",
    channel: { platform: "allegro", account: "sklep" },
    parcels: [{ carrier: "InPost", waybill: `W-${id}` }],
    type: "withdrawal",
    refund: null,
    status: "reported",
    amount: PLN(1999),
    handledByPlatform: false,
    ...over,
  };
}

function details(over: Partial<ReturnDetails> = {}): ReturnDetails {
  return {
    returnId: "7",
    parcels: [],
    type: "withdrawal",
    customerName: "Anna Nowak",
    channel: { platform: "allegro", account: "sklep" },
    items: [{ id: "A", name: "Kubek", sku: "K-1", imgUrl: null, price: PLN(1999), expected: 2, warehouseProductId: 3, customerReason: null }],
    delivery: PLN(1200),
    refundDeadline: null,
    handledByPlatform: false,
    capabilities: { refundViaApi: true, rejectViaApi: true, rejectionReasons: [], rejectionReasonSent: false, manualRefund: true, zeroRefund: false },
    status: "reported",
    receipt: null,
    refund: null,
    rejection: null,
    operations: [],
    ...over,
  };
}

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="zwroty" element={<ReturnsScreen />}>
          <Route path="przyjmij" element={<ReceiveScreen />} />
          <Route path="przyjmij/:returnId" element={<ReceiveScreen />} />
        </Route>
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

let fake: FakeTransport;
beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
  fake.on("list_integrations", () => [{ platform: "allegro", accountName: "sklep", status: "CONNECTED" }]);
  fake.on("warehouse_map_load", () => ({ yards: [] }));
});
afterEach(cleanup);

const calls = (cmd: string) => fake.calls.filter((c) => c.cmd === cmd);

describe("returns list", () => {
  it("asks for reported returns first and shows parcels, platform handling and the receive link", async () => {
    fake.on("fetch_returns_page_data_by_filters", () => ({
      rows: [
        row("R1", { parcels: [{ carrier: "InPost", waybill: "W1" }, { carrier: "DPD", waybill: "W2" }, { carrier: "DPD", waybill: "W3" }] }),
        row("R2", { handledByPlatform: true, refund: "full" }),
      ],
      total: 2,
      allCount: 12,
    }));
    renderAt("/zwroty");
    await screen.findByText("12 zwrotów");
    expect(calls("fetch_returns_page_data_by_filters")[0].args.params).toEqual({
      type: "all",
      refund: "all",
      status: "reported",
      channel: [],
      search: "",
      pageSize: 20,
      pageIndex: 0,
    });
    const first = document.querySelector('[data-return-id="R1"]') as HTMLElement;
    expect(within(first).getByText("W1 +2").getAttribute("title")).toBe("W1, W2, W3");
    expect(within(first).getByText("Nierozliczony")).toBeTruthy();
    const second = document.querySelector('[data-return-id="R2"]') as HTMLElement;
    expect(within(second).getByText("Obsługuje platforma")).toBeTruthy();
    expect(within(second).queryByRole("link")).toBeNull();
    expect(within(second).getByText("Całkowity")).toBeTruthy();
    fireEvent.click(within(first).getByRole("link", { name: "Przyjmij zwrot" }));
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/zwroty/przyjmij/R1"));
  });

  it("shows the platform's own decision where the seller settled nothing, and the seller's refund where one was made", async () => {
    const accepted = (refundState: "pending" | "done" | "failed" | null) => ({ kind: "accepted" as const, reason: null, refundAmount: PLN(3604), refundState });
    const rejected = { kind: "rejected" as const, reason: "Towar używany", refundAmount: null, refundState: null };
    const channel = { platform: "inpost_merchant", account: "magazyn" };
    fake.on("fetch_returns_page_data_by_filters", () => ({
      rows: [
        row("P1", { channel, status: "completed", platformDecision: accepted("done") }),
        row("P2", { channel, status: "completed", platformDecision: accepted(null) }),
        row("P3", { channel, status: "completed", platformDecision: accepted("pending") }),
        row("P4", { channel, status: "completed", platformDecision: accepted("failed") }),
        row("P5", { channel, status: "rejected", refund: "none", platformDecision: rejected }),
        row("P6", { channel, status: "completed", refund: "full", platformDecision: accepted("done") }),
        row("P7", { status: "rejected", refund: "none", platformDecision: null }),
        row("P8", {}),
        // Finished on Allegro: nothing is known of its money, and it is not called unsettled.
        row("P9", { status: "completed", platformDecision: { kind: "finished" as const, reason: null, refundAmount: null, refundState: null } }),
      ],
      total: 9,
      allCount: 9,
    }));
    renderAt("/zwroty");
    const shown: Record<string, string> = {
      P1: "Zwrócony przez platformę",
      // Accepted there with its payment not read yet: what is known, as the return's own screen says.
      P2: "Przyjęty przez platformę",
      P3: "Zwraca platforma",
      P4: "Platforma nie wypłaciła",
      P5: "Odrzucony przez platformę",
      P6: "Całkowity",
      P7: "Brak zwrotu",
      P8: "Nierozliczony",
      P9: "Zakończony na platformie",
    };
    await screen.findByText("Kubek P1");
    for (const [id, text] of Object.entries(shown)) {
      const cells = document.querySelector(`[data-return-id="${id}"]`) as HTMLElement;
      expect(within(cells).getByText(text), id).toBeTruthy();
      if (id !== "P8") expect(within(cells).queryByText("Nierozliczony"), id).toBeNull();
    }
  });

  it("counts products, not pieces, names the carrier and keeps the whole waybill", async () => {
    const waybill = "620012345678901234567890";
    const items = ["Kubek", "Talerz", "Miska"].map((offerName) => ({ imgUrl: "", offerName, count: 4, offerId: "o", offerUrl: "" }));
    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [row("R1", { itemImageList: items, itemCount: 12, parcels: [{ carrier: "inpost", waybill }] })], total: 1, allCount: 1 }));
    renderAt("/zwroty");
    const first = (await screen.findByText("Kubek")).closest("tr") as HTMLElement;
    expect(within(first).getByText("+2 produkty")).toBeTruthy();
    expect(within(first).getByText("InPost")).toBeTruthy();
    const shown = within(first).getByText(waybill);
    expect(shown.className).not.toContain("truncate");
  });

  it("reloads once when the receive screen closes, with the same filters", async () => {
    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [], total: 0, allCount: 0 }));
    fake.on("returns_find_by_waybill", () => ({ kind: "notFound" }));
    renderAt("/zwroty/przyjmij");
    fireEvent.change(await screen.findByRole("textbox", { name: "Kod przesyłki" }), { target: { value: " X1 " } });
    fireEvent.click(screen.getByRole("button", { name: "Znajdź zwrot" }));
    await screen.findByText("Nie znaleziono zwrotu dla podanego kodu przesyłki.");
    expect(calls("returns_find_by_waybill")[0].args).toEqual({ waybill: "X1" });
    expect(calls("fetch_returns_page_data_by_filters")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Wróć do zwrotów" }));
    await screen.findByText("Brak zwrotów do wyświetlenia");
    expect(calls("fetch_returns_page_data_by_filters")).toHaveLength(1);
    // Opened without a return (the header's button): the focus goes back to that button.
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Przyjmij zwrot" }));
  });
});

/** Return 7 received whole and refunded through the API from its settlement step. */
/** From the items step to the settlement, every unit assessed whole. */
async function toSettlementAllFull() {
    await screen.findByText("Produkty zamówienia");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    for (const g of await screen.findAllByRole("group", { name: /Kubek · Sztuka/ })) fireEvent.click(within(g).getByRole("button", { name: "Pełnowartościowy" }));
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
}

async function refundEveryUnitThroughApi() {
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Produkty zamówienia");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    for (const unit of await screen.findAllByRole("group", { name: /Kubek · Sztuka/ })) fireEvent.click(within(unit).getByRole("button", { name: "Pełnowartościowy" }));
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
    fireEvent.click(await screen.findByRole("button", { name: "Rozlicz teraz" }));
    const dialog = await screen.findByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
    fireEvent.click(within(dialog).getByRole("button", { name: /Zwróć .* przez API/ }));
}

/** Return 7 as InPost Merchant accepted and paid it itself: the seller only receives the goods. */
function paidByInpostMerchant(): ReturnDetails {
  return details({
    channel: { platform: "inpost_merchant", account: "magazyn" },
    status: "completed",
    capabilities: { ...details().capabilities, refundViaApi: false, rejectViaApi: false, manualRefund: false, zeroRefund: false },
    platformDecision: { kind: "accepted", reason: null, refundAmount: PLN(3604), refundState: "done" },
  });
}

describe("receive screen", () => {
  it("receives one full and one damaged unit and refunds the suggested amount through the API", async () => {
    const received = details({ receipt: { items: [] }, status: "received" });
    fake.on("get_single_return_details", () => details());
    fake.on("returns_receive", () => received);
    fake.on("returns_refund", () => ({ ...received, refund: { settlement: { mode: "partial", method: "api", lines: [], delivery: PLN(1200), amount: PLN(3199), note: "" }, state: "done", error: null } }));
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Produkty zamówienia");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    const units = await screen.findAllByRole("group", { name: /Kubek · Sztuka/ });
    fireEvent.click(within(units[0]).getByRole("button", { name: "Pełnowartościowy" }));
    fireEvent.click(within(units[1]).getByRole("button", { name: "Uszkodzony" }));
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
    expect((await screen.findByTestId("suggested-amount")).textContent).toMatch(/31,99/);
    fireEvent.click(screen.getByRole("button", { name: "Rozlicz teraz" }));
    const dialog = await screen.findByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
    // The dialog starts from the suggested amount: the full unit and the delivery.
    expect((within(dialog).getByRole("tab", { name: "Częściowy" }) as HTMLElement).getAttribute("aria-selected")).toBe("true");
    fireEvent.click(within(dialog).getByRole("button", { name: /Zwróć .*31,99.* przez API/ }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    expect(calls("returns_receive")[0].args.params).toEqual({
      returnId: "7",
      items: [
        {
          itemId: "A",
          units: [
            { condition: "full", restock: true, placeId: null },
            { condition: "damaged", restock: false, placeId: null },
          ],
        },
      ],
      decision: { kind: "accept" },
    });
    expect(calls("returns_refund")[0].args.params).toEqual({
      returnId: "7",
      method: "api",
      lines: [{ itemId: "A", amount: PLN(1999) }],
      delivery: PLN(1200),
      note: "",
    });
    expect(screen.getByTestId("close-settlement").textContent).toMatch(/Zwrócono .*31,99.* \(przez API platformy\)/);
  });

  // Two lines of the return hold the same warehouse product: each unit's assessment and each line's refund travel by
  // the line's own id, so the damaged unit of one line leaves the other line's full unit as it was.
  it("assesses and refunds each of two lines of the same product by its own line", async () => {
    const cup = { sku: "K-1", imgUrl: null, price: PLN(1999), expected: 1, warehouseProductId: 3, customerReason: null };
    const two = details({ items: [{ id: "A", name: "Kubek biały", ...cup }, { id: "B", name: "Kubek w zestawie", ...cup }] });
    const received = { ...two, receipt: { items: [] }, status: "received" as const };
    fake.on("get_single_return_details", () => two);
    fake.on("returns_receive", () => received);
    fake.on("returns_refund", () => ({ ...received, refund: { settlement: { mode: "partial", method: "api", lines: [], delivery: PLN(1200), amount: PLN(3199), note: "" }, state: "done", error: null } }));
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Produkty zamówienia");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    const white = await screen.findByRole("group", { name: /Kubek biały · Sztuka/ });
    const inSet = screen.getByRole("group", { name: /Kubek w zestawie · Sztuka/ });
    fireEvent.click(within(inSet).getByRole("button", { name: "Uszkodzony" }));
    fireEvent.click(within(white).getByRole("button", { name: "Pełnowartościowy" }));
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
    expect((await screen.findByTestId("suggested-amount")).textContent).toMatch(/31,99/);
    fireEvent.click(screen.getByRole("button", { name: "Rozlicz teraz" }));
    const dialog = await screen.findByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
    fireEvent.click(within(dialog).getByRole("button", { name: /Zwróć .*31,99.* przez API/ }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    expect(calls("returns_receive")[0].args.params).toEqual({
      returnId: "7",
      items: [
        { itemId: "A", units: [{ condition: "full", restock: true, placeId: null }] },
        { itemId: "B", units: [{ condition: "damaged", restock: false, placeId: null }] },
      ],
      decision: { kind: "accept" },
    });
    expect((calls("returns_refund")[0].args.params as { lines: unknown }).lines).toEqual([
      { itemId: "A", amount: PLN(1999) },
      { itemId: "B", amount: PLN(0) },
    ]);
  });

  it.each([
    ["refused", "err_request_rejected", "Zwrot przyjęty, ale pieniędzy nie zwrócono: Serwer odrzucił to żądanie. Spróbuj ponownie później.", "Zwrot przyjęty, pieniędzy nie zwrócono"],
    ["unconfirmed", "err_return_refund_unconfirmed", /^Zwrot przyjęty\. Wynik refundu nie jest jeszcze znany — Vestrano sprawdzi go na platformie/, "Zwrot przyjęty, wynik refundu nieznany"],
    ["timed out", "err_local_timeout", /^Zwrot przyjęty\. Wynik refundu nie jest jeszcze znany/, "Zwrot przyjęty, wynik refundu nieznany"],
  ])("a refund %s leaves the return received on the closing step and says what became of the money", async (_name, failure, text, title) => {
    const received = details({ receipt: { items: [] }, status: "received" });
    fake.on("get_single_return_details", () => details());
    fake.on("returns_receive", () => received);
    fake.fail("returns_refund", failure);
    await refundEveryUnitThroughApi();
    await screen.findByRole("heading", { name: title });
    expect(screen.queryByRole("dialog", { name: "Zwrot pieniędzy klientowi" })).toBeNull();
    const shown = screen.getByRole("alert").textContent ?? "";
    if (typeof text === "string") expect(shown).toContain(text);
    else expect(shown).toMatch(text);
    if (failure !== "err_request_rejected") expect(shown).not.toContain("nie zwrócono");
  });

  it("a refund the platform refused shows its reason and what to do next once, without the tick", async () => {
    const received = details({ receipt: { items: [] }, status: "received" });
    const settlement = { mode: "full" as const, method: "api" as const, lines: [], delivery: PLN(1200), amount: PLN(5198), note: "" };
    const refused = {
      ...received,
      refund: { settlement, state: "failed" as const, error: "err_return_refund_failed" },
      operations: [{ operationId: 9, kind: "refund" as const, state: "failed" as const, createdAt: "2026-12-28T08:00:00.000Z", error: "err_return_refund_failed" }],
    };
    fake.on("get_single_return_details", () => details());
    fake.on("returns_receive", () => received);
    fake.on("returns_refund", () => refused);
    await refundEveryUnitThroughApi();
    await screen.findByRole("heading", { name: "Zwrot przyjęty, pieniędzy nie zwrócono" });
    expect(screen.queryByRole("heading", { name: "Zwrot przyjęty" })).toBeNull();
    const refusal = screen.getByTestId("refund-refusal");
    expect(refusal.textContent).toContain("Platforma nie zwróciła pieniędzy klientowi.");
    expect(refusal.textContent).toContain("Powód: Nie udało się zlecić refundu.");
    expect(refusal.textContent).toContain("zsynchronizuj zwroty");
    // Once, and never as the raw code.
    expect(screen.getAllByTestId("refund-refusal")).toHaveLength(1);
    expect(document.body.textContent).not.toContain("err_return_refund_failed");
    expect(document.body.textContent?.match(/Nie udało się zlecić refundu/g)).toHaveLength(1);
    expect(screen.getByTestId("close-settlement").textContent).toContain("Pieniędzy nie zwrócono");
    // Back on the settlement the same refusal is what the seller reads before trying again.
    fireEvent.click(screen.getByRole("button", { name: "Wstecz" }));
    expect((await screen.findByTestId("refund-refusal")).textContent).toContain("Powód: Nie udało się zlecić refundu.");
    expect(document.body.textContent).not.toContain("err_return_refund_failed");
  });

  it("a rejection needs a reason, and one refused at once is shown in the dialog", async () => {
    fake.on("get_single_return_details", () => details());
    fake.on("returns_receive", () => details({ operations: [{ operationId: 3, kind: "reject", state: "failed", error: "err_return_reject_reason_required" }] }));
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Produkty zamówienia");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    for (const g of await screen.findAllByRole("group", { name: /Kubek · Sztuka/ })) fireEvent.click(within(g).getByRole("button", { name: "Uszkodzony" }));
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
    fireEvent.click(await screen.findByRole("button", { name: "Odrzuć zwrot" }));
    const dialog = await screen.findByRole("dialog", { name: "Odrzucić zwrot?" });
    const confirm = within(dialog).getByRole("button", { name: "Odrzuć zwrot" }) as HTMLButtonElement;
    const reason = within(dialog).getByRole("textbox", { name: "Powód odrzucenia" });
    expect(reason.getAttribute("aria-required")).toBe("true");
    expect(confirm.disabled).toBe(true);
    fireEvent.change(reason, { target: { value: "   " } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(reason, { target: { value: "Ślady użycia" } });
    fireEvent.click(confirm);
    expect((await within(dialog).findByTestId("dialog-failure")).textContent).toBe("Nie udało się odrzucić zwrotu: Podaj powód odrzucenia zwrotu.");
    expect(screen.getByText("Rozliczenie klienta")).toBeTruthy();
  });

  it("the refund's own operation event arriving before its answer does not hold the screen on the settlement", async () => {
    const received = details({ receipt: { items: [] }, status: "received" });
    const refunded = { ...received, refund: { settlement: { mode: "full" as const, method: "api" as const, lines: [], delivery: PLN(1200), amount: PLN(5198), note: "" }, state: "done" as const, error: null } };
    fake.on("get_single_return_details", () => details());
    fake.on("returns_receive", () => received);
    fake.on("returns_refund", async () => {
      // The program sends the operation's end event while the command still runs.
      returnsStore.setState((s) => ({ operations: { ...s.operations, "7:refund": { returnId: "7", kind: "refund", operationId: 41, state: "done" } } }));
      await new Promise((resolve) => setTimeout(resolve, 30));
      return refunded;
    });
    await refundEveryUnitThroughApi();
    await screen.findByText("Zwrot przyjęty");
    expect(screen.getByTestId("close-settlement").textContent).toMatch(/Zwrócono .*51,98.* \(przez API platformy\)/);
    expect(calls("get_single_return_details")).toHaveLength(1);
  });

  it("a lower count after reaching the settlement brings the highest step back to the items", async () => {
    fake.on("get_single_return_details", () => details());
    renderAt("/zwroty/przyjmij/7");
    await toSettlementAllFull();
    await screen.findByText("Rozliczenie klienta");
    fireEvent.click(screen.getByRole("button", { name: "Krok 2: Produkty" }));
    fireEvent.click(screen.getByRole("button", { name: "Zmniejsz ilość: Kubek" }));
    expect(screen.queryByRole("button", { name: "Krok 4: Rozliczenie" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Krok 3: Ocena" })).toBeNull();
  });

  it("rejects with the platform's reason and locks the return on the closing step", async () => {
    const withReasons = details({
      capabilities: { ...details().capabilities, rejectionReasons: [{ value: "USED", label: { kind: "raw", text: "Produkt używany" } }] },
    });
    fake.on("get_single_return_details", () => withReasons);
    fake.on("returns_receive", () => ({ ...withReasons, rejection: { code: "USED", reason: "ślady użycia" }, status: "rejected" }));
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Produkty zamówienia");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    for (const g of await screen.findAllByRole("group", { name: /Kubek · Sztuka/ })) fireEvent.click(within(g).getByRole("button", { name: "Uszkodzony" }));
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
    fireEvent.click(await screen.findByRole("button", { name: "Odrzuć zwrot" }));
    const dialog = await screen.findByRole("dialog", { name: "Odrzucić zwrot?" });
    const confirm = within(dialog).getByRole("button", { name: "Odrzuć zwrot" }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    fireEvent.change(within(dialog).getByRole("combobox"), { target: { value: "USED" } });
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: "  ślady użycia " } });
    fireEvent.click(confirm);
    await screen.findByText("Zwrot odrzucony");
    expect(calls("returns_receive")[0].args.params).toEqual({
      returnId: "7",
      items: [{ itemId: "A", units: [] }],
      decision: { kind: "reject", code: "USED", reason: "ślady użycia" },
    });
    expect(screen.getByText("Produkt używany")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Wstecz" })).toBeNull();
    // Locked: no step is offered to go back to.
    expect(screen.queryByRole("button", { name: "Krok 4: Rozliczenie" })).toBeNull();
    expect(screen.getByText("Zwrot odrzucony")).toBeTruthy();
  });

  it("says on an item without a warehouse product that it will not go back to stock, and offers no restock for it", async () => {
    const loose = { id: "B", name: "Talerz", sku: "T-9", imgUrl: null, price: PLN(2500), expected: 1, warehouseProductId: null, customerReason: null };
    const two = details({ items: [{ ...details().items[0], expected: 1 }, loose] });
    fake.on("get_single_return_details", () => two);
    fake.on("returns_receive", () => ({ ...two, receipt: { items: [] }, status: "received" }));
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Produkty zamówienia");
    const note = "Brak produktu w magazynie — ta pozycja nie wróci na stan.";
    // Before any choice: the items step names the item that has no product, and only that one.
    expect(screen.getAllByText(note)).toHaveLength(1);
    expect(screen.getByText(note).closest("li")?.textContent).toContain("Talerz");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    fireEvent.click(within(await screen.findByRole("group", { name: "Kubek · Sztuka 1" })).getByRole("button", { name: "Pełnowartościowy" }));
    fireEvent.click(within(screen.getByRole("group", { name: "Talerz · Sztuka 1" })).getByRole("button", { name: "Pełnowartościowy" }));
    const plate = document.querySelector('[data-item-id="B"]') as HTMLElement;
    expect(within(plate).getByText(note)).toBeTruthy();
    expect(within(plate).queryByRole("button", { name: "Przywróć do stanu" })).toBeNull();
    const mug = document.querySelector('[data-item-id="A"]') as HTMLElement;
    expect(within(mug).getByRole("button", { name: "Przywróć do stanu" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
    fireEvent.click(await screen.findByRole("button", { name: "Zapisz i rozlicz później" }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    expect(calls("returns_receive")[0].args.params).toMatchObject({
      items: [
        { itemId: "A", units: [{ condition: "full", restock: true, placeId: null }] },
        { itemId: "B", units: [{ condition: "full", restock: false, placeId: null }] },
      ],
    });
  });

  it("an item whose product is gone is assessed whole, offers no restock, and its receipt leaves the rejection open", async () => {
    const gone = { ...details().items[0], expected: 1, warehouseProducts: [{ productId: 3, name: "Kubek", sku: "K-1", pieces: 1, available: false }] };
    const loaded = details({ items: [gone] });
    const received = details({
      items: [gone],
      status: "approved",
      receipt: { items: [{ itemId: "A", units: [{ condition: "full", restock: false, placeId: null }] }] },
      stockSkipped: [{ itemId: "A", productId: 3, quantity: 1, kind: "restock" }],
    });
    fake.on("get_single_return_details", () => loaded);
    fake.on("returns_receive", () => received);
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Produkty zamówienia");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    fireEvent.click(within(await screen.findByRole("group", { name: "Kubek · Sztuka 1" })).getByRole("button", { name: "Pełnowartościowy" }));
    const mug = document.querySelector('[data-item-id="A"]') as HTMLElement;
    expect(
      within(mug).getByText(
        "Tego produktu nie ma już w magazynie i żaden jeden produkt go nie zastępuje — ta pozycja nie wróci na stan. Aby przyjąć ją na stan, połącz jej ofertę z jednym produktem magazynu i otwórz zwrot ponownie.",
      ),
    ).toBeTruthy();
    expect(within(mug).queryByText("Skład zestawu — przyjęte składniki")).toBeNull();
    expect(within(mug).queryByRole("button", { name: "Przywróć do stanu" })).toBeNull();
    expect(screen.getByText("Brak zmian w magazynie")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
    fireEvent.click(await screen.findByRole("button", { name: "Zapisz i rozlicz później" }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    expect(calls("returns_receive")[0].args.params).toMatchObject({ items: [{ itemId: "A", units: [{ condition: "full", restock: false, placeId: null }] }] });
    // What was to go back is told in one status area holding the list; nothing counts as gone back.
    const notice = screen.getByTestId("stock-skipped");
    expect(notice.getAttribute("role")).toBe("status");
    expect(notice.querySelector("ul > li")?.textContent).toBe("Kubek: 1 szt. nie wróciło na stan — tego produktu nie ma już w magazynie.");
    expect(screen.queryByTestId("warehouse-changes")).toBeNull();
  });

  it("an item whose product an import replaced is offered for restock onto the product its offer links alone, named with its SKU", async () => {
    const replaced = {
      ...details().items[0],
      expected: 1,
      warehouseProducts: [{ productId: 3, name: "Kubek", sku: "K-1", pieces: 1, available: false, replacedBy: { productId: 31, name: "Kubek z importu", sku: "KB-9" } }],
    };
    fake.on("get_single_return_details", () => details({ items: [replaced] }));
    fake.on("returns_receive", () => details({ items: [replaced], status: "approved", receipt: { items: [{ itemId: "A", units: [{ condition: "full", restock: true, placeId: null }] }] } }));
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Produkty zamówienia");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    fireEvent.click(within(await screen.findByRole("group", { name: "Kubek · Sztuka 1" })).getByRole("button", { name: "Pełnowartościowy" }));
    const mug = document.querySelector('[data-item-id="A"]') as HTMLElement;
    expect(within(mug).getByTestId("restock-standing").textContent).toBe(
      "Ten produkt zastąpił import magazynu — pozycja wróci na stan produktu „Kubek z importu” (SKU KB-9), z którym jej oferta jest teraz połączona.",
    );
    expect(within(mug).queryByText(/żaden jeden produkt go nie zastępuje/)).toBeNull();
    expect(within(mug).getByRole("button", { name: "Przywróć do stanu" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByTestId("warehouse-changes").textContent).toContain("Kubek z importu · KB-9");
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
    fireEvent.click(await screen.findByRole("button", { name: "Zapisz i rozlicz później" }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    expect(calls("returns_receive")[0].args.params).toMatchObject({ items: [{ itemId: "A", units: [{ condition: "full", restock: true, placeId: null }] }] });
  });

  it("a product gone after the restock was chosen is told as the program recorded it, not as chosen", async () => {
    const item = (available: boolean) => ({ ...details().items[0], expected: 1, warehouseProducts: [{ productId: 3, name: "Kubek", sku: "K-1", pieces: 1, available }] });
    const received = details({
      items: [item(false)],
      status: "approved",
      receipt: { items: [{ itemId: "A", units: [{ condition: "full", restock: false, placeId: null }] }] },
      stockSkipped: [{ itemId: "A", productId: 3, quantity: 1, kind: "restock" }],
    });
    fake.on("get_single_return_details", () => details({ items: [item(true)] }));
    fake.on("returns_receive", () => received);
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Produkty zamówienia");
    fireEvent.click(screen.getByRole("button", { name: "Przejdź do oceny" }));
    fireEvent.click(within(await screen.findByRole("group", { name: "Kubek · Sztuka 1" })).getByRole("button", { name: "Pełnowartościowy" }));
    expect(screen.getByTestId("warehouse-changes").textContent).toContain("+1");
    fireEvent.click(screen.getByRole("button", { name: "Zatwierdź ocenę i przejdź do rozliczenia" }));
    fireEvent.click(await screen.findByRole("button", { name: "Zapisz i rozlicz później" }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    expect(calls("returns_receive")[0].args.params).toMatchObject({ items: [{ itemId: "A", units: [{ condition: "full", restock: true }] }] });
    expect(screen.getByTestId("stock-skipped").textContent).toContain("nie wróciło na stan");
    expect(screen.queryByTestId("warehouse-changes")).toBeNull();
  });

  it.each([
    ["Zapisz i rozlicz później", details()],
    ["Przejdź do podsumowania", details({ type: "exchange" })],
  ])("a reception refused from \"%s\" says so beside the buttons, with what to do next, also after the re-read", async (button, loaded) => {
    fake.on("get_single_return_details", () => loaded);
    fake.fail("returns_receive", "err_request_rejected");
    renderAt("/zwroty/przyjmij/7");
    await toSettlementAllFull();
    fireEvent.click(await screen.findByRole("button", { name: button }));
    const failure = await screen.findByTestId("action-failure");
    // The re-read after the refusal answers; the refusal stays where the seller acted.
    await waitFor(() => expect(calls("get_single_return_details").length).toBeGreaterThan(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.getByTestId("action-failure")).toBe(failure);
    expect(failure.textContent).toContain("Nie zapisano: Vestrano nie może zapisać tej decyzji dla zwrotu w jego obecnym stanie.");
    expect(failure.textContent).toContain("Wczytaj zwrot ponownie, sprawdź, co się w nim zmieniło, i zdecyduj jeszcze raz.");
    expect(document.body.textContent).not.toContain("err_request_rejected");
    expect(screen.getByText("Rozliczenie klienta")).toBeTruthy();
    // Loading again takes the notice away and reads the return once more.
    const reads = calls("get_single_return_details").length;
    fireEvent.click(within(failure).getByRole("button", { name: "Wczytaj ponownie" }));
    await waitFor(() => expect(calls("get_single_return_details").length).toBe(reads + 1));
    expect(screen.queryByTestId("action-failure")).toBeNull();
  });

  // The answer did not come (the program's time-out, the connection lost after the call left): the
  // receipt, and a rejection sent with it, may have been saved, so nothing says "Nie zapisano".
  it.each([
    ["the program's time-out", "err_local_timeout", "Odczyt danych trwa zbyt długo. Spróbuj ponownie."],
    ["the lost connection", new TransportError("the connection to the program was lost"), "Brak połączenia z programem Vestrano."],
  ])("a reception whose outcome is not known (%s) is told as not known, and the return read again", async (_case, failure, said) => {
    fake.on("get_single_return_details", () => details());
    fake.fail("returns_receive", failure);
    renderAt("/zwroty/przyjmij/7");
    await toSettlementAllFull();
    fireEvent.click(await screen.findByRole("button", { name: "Zapisz i rozlicz później" }));
    const shown = await screen.findByTestId("action-failure");
    expect(shown.textContent).toContain(`${said} Nie wiadomo, czy zapis się udał — wczytaj zwrot ponownie, zanim spróbujesz jeszcze raz.`);
    expect(shown.textContent).not.toContain("Nie zapisano");
    await waitFor(() => expect(calls("get_single_return_details").length).toBeGreaterThan(1));
  });

  it("a refund the platform paid for another total than ordered tells the seller to check it there", async () => {
    const received = details({ receipt: { items: [] }, status: "received" });
    const told = 'err_allegro_refund_amount_differs:{"amount":"50.00 PLN"}';
    fake.on("get_single_return_details", () => details());
    fake.on("returns_receive", () => received);
    fake.on("returns_refund", () => ({ ...received, status: "completed", refund: { settlement: { mode: "full", method: "api", lines: [], delivery: PLN(1200), amount: PLN(5198), note: "" }, state: "done", error: told } }));
    renderAt("/zwroty/przyjmij/7");
    await toSettlementAllFull();
    fireEvent.click(screen.getByRole("button", { name: "Rozlicz teraz" }));
    const dialog = await screen.findByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
    fireEvent.click(within(dialog).getByRole("button", { name: /przez API/ }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    expect(screen.getByTestId("refund-check").textContent).toBe(
      "Allegro przyjęło refund na inną kwotę niż zlecona: 50.00 PLN. Sprawdź go na koncie Allegro — Vestrano nie zleci go ponownie.",
    );
    expect(calls("returns_refund")).toHaveLength(1);
  });

  it("a return InPost Merchant accepted and paid itself offers no refund or rejection and closes with the receipt", async () => {
    const decided = paidByInpostMerchant();
    fake.on("get_single_return_details", () => decided);
    fake.on("returns_receive", () => ({ ...decided, receipt: { items: [] } }));
    renderAt("/zwroty/przyjmij/7");
    await toSettlementAllFull();
    const decision = await screen.findByTestId("platform-decision");
    expect(decision.textContent).toContain("InPost Merchant przyjął ten zwrot sam — refundu nie zlecasz.");
    expect(decision.textContent).toMatch(/Platforma zwróciła klientowi 36,04\s*zł\./);
    for (const name of ["Rozlicz teraz", "Odrzuć zwrot", "Zapisz i rozlicz później"]) expect(screen.queryByRole("button", { name })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Zapisz przyjęcie i zamknij zwrot" }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty — rozliczył go InPost Merchant" });
    expect(calls("returns_receive")[0].args.params).toMatchObject({ decision: { kind: "accept" }, items: [{ itemId: "A", units: [{ condition: "full", restock: true }, { condition: "full", restock: true }] }] });
    expect(calls("returns_refund")).toHaveLength(0);
    expect(screen.getByTestId("close-settlement").textContent).toMatch(/Platforma zwróciła klientowi 36,04\s*zł\./);
  });

  it("after \"Zamknij proces\" the focus is on the return's own receive link in the list, not on the page body", async () => {
    const decided = paidByInpostMerchant();
    fake.on("get_single_return_details", () => decided);
    fake.on("returns_receive", () => ({ ...decided, receipt: { items: [] } }));
    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [row("6"), row("7")], total: 2, allCount: 2 }));
    renderAt("/zwroty/przyjmij/7");
    await toSettlementAllFull();
    fireEvent.click(await screen.findByRole("button", { name: "Zapisz przyjęcie i zamknij zwrot" }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty — rozliczył go InPost Merchant" });
    fireEvent.click(screen.getByRole("button", { name: "Zamknij proces" }));
    const own = await waitFor(() => {
      const link = document.querySelector('[data-return-id="7"] a') as HTMLElement | null;
      expect(link).not.toBeNull();
      return link!;
    });
    await waitFor(() => expect(document.activeElement).toBe(own));
  });

  // Opened from the list, the list's page stays on screen until it is read again: the focus goes by
  // the page read after closing, where the return may have changed its link or left the filter.
  it.each([
    { name: "closed: its summary link", after: [row("6"), row("7", { action: "summary" })], focused: () => document.querySelector('a[data-return-summary="7"]') },
    { name: "no longer on the page: the header's button", after: [row("6")], focused: () => document.querySelector("[data-receive-opener] button") },
  ])("back on the list the focus waits for the list read again ($name)", async ({ after, focused }) => {
    const decided = paidByInpostMerchant();
    fake.on("get_single_return_details", () => decided);
    fake.on("returns_receive", () => ({ ...decided, receipt: { items: [] } }));
    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [row("6"), row("7")], total: 2, allCount: 2 }));
    renderAt("/zwroty");
    fireEvent.click(await screen.findByText("Przyjmij zwrot", { selector: 'a[data-receive-return="7"]' }));
    await toSettlementAllFull();
    fireEvent.click(await screen.findByRole("button", { name: "Zapisz przyjęcie i zamknij zwrot" }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty — rozliczył go InPost Merchant" });
    let answer: (page: unknown) => void = () => {};
    fake.on("fetch_returns_page_data_by_filters", () => new Promise((resolve) => (answer = resolve)));
    fireEvent.click(screen.getByRole("button", { name: "Zamknij proces" }));
    await screen.findByTestId("returns-table");
    await flush();
    expect(document.activeElement).toBe(document.body);
    answer({ rows: after, total: after.length, allCount: after.length });
    await waitFor(() => expect(focused()).not.toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(focused()));
  });

  it("a return InPost Merchant rejected opens on its decision with the reason and is closed as rejected, locally", async () => {
    const decided = details({
      channel: { platform: "inpost_merchant", account: "magazyn" },
      status: "rejected",
      capabilities: { ...details().capabilities, refundViaApi: false, rejectViaApi: false, manualRefund: false, zeroRefund: false },
      platformDecision: { kind: "rejected", reason: "Produkt uszkodzony przez klienta", refundAmount: null, refundState: null },
    });
    fake.on("get_single_return_details", () => decided);
    fake.on("returns_receive", () => ({ ...decided, rejection: { code: null, reason: "Produkt uszkodzony przez klienta" } }));
    renderAt("/zwroty/przyjmij/7");
    const decision = await screen.findByTestId("platform-decision");
    expect(decision.textContent).toContain("InPost Merchant odrzucił ten zwrot.");
    expect(decision.textContent).toContain("Powód: Produkt uszkodzony przez klienta");
    expect(screen.queryByRole("button", { name: "Rozlicz teraz" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Zamknij jako odrzucony" }));
    await screen.findByRole("heading", { name: "Zwrot odrzucony" });
    expect(calls("returns_receive")[0].args.params).toEqual({
      returnId: "7",
      items: [{ itemId: "A", units: [] }],
      decision: { kind: "reject", code: null, reason: "Produkt uszkodzony przez klienta" },
    });
    expect(screen.getByTestId("close-settlement").textContent).toContain("Tak zdecydował InPost Merchant; nic nie wysłano do platformy.");
  });

  it("a refund the platform refused in words shows its own reason", async () => {
    const received = details({ receipt: { items: [] }, status: "approved" });
    const settlement = { mode: "full" as const, method: "api" as const, lines: [], delivery: PLN(1200), amount: PLN(5198), note: "" };
    const error = 'err_return_refund_failed:{"reason":"Zwrot rozpatrzony"}';
    fake.on("get_single_return_details", () => ({ ...received, refund: { settlement, state: "failed" as const, error } }));
    renderAt("/zwroty/przyjmij/7");
    const refusal = await screen.findByTestId("refund-refusal");
    expect(refusal.textContent).toContain("Powód: Nie udało się zlecić refundu. Platforma odpowiedziała: „Zwrot rozpatrzony”.");
    expect(refusal.textContent).toContain("Jeśli platforma już go rozpatrzyła, zsynchronizuj zwroty");
    expect(document.body.textContent).not.toContain("err_return_refund_failed");
  });

  /** An InPost Merchant return received here whose refund of the seller's failed with `error`,
   *  the platform having accepted it with `refundState` for its own payment. */
  function afterOwnRefund(error: string, refundState: "done" | "failed") {
    const settlement = { mode: "full" as const, method: "api" as const, lines: [{ itemId: "A", amount: PLN(3998) }], delivery: PLN(1200), amount: PLN(5198), note: "" };
    const d = details({
      channel: { platform: "inpost_merchant", account: "magazyn" },
      status: "approved",
      receipt: { items: [{ itemId: "A", units: [{ condition: "full", restock: true, placeId: null }, { condition: "full", restock: true, placeId: null }] }] },
      capabilities: { ...details().capabilities, refundViaApi: refundState === "failed", rejectViaApi: false, manualRefund: false, zeroRefund: false },
      refund: { settlement, state: "failed", error },
      operations: [{ operationId: 4, kind: "refund", state: "failed", error: error.split(":")[0] }],
      platformDecision: { kind: "accepted", reason: null, refundAmount: PLN(refundState === "done" ? 3604 : 5198), refundState },
    });
    return { settlement, d };
  }

  it("a return the platform settled itself after the seller's refund was refused closes from its decision, saying the platform's settlement counts", async () => {
    const { d: decided } = afterOwnRefund('err_return_refund_failed:{"reason":"Zwrot rozpatrzony"}', "done");
    fake.on("get_single_return_details", () => decided);
    fake.on("returns_receive", () => ({ ...decided, status: "completed" }));
    renderAt("/zwroty/przyjmij/7");
    const decision = await screen.findByTestId("platform-decision");
    expect(decision.textContent).toMatch(/Platforma zwróciła klientowi 36,04\s*zł\./);
    expect(decision.textContent).toContain("Twoje rozliczenie nie doszło do skutku — liczy się rozliczenie platformy.");
    for (const name of ["Rozlicz teraz", "Zapisz i rozlicz później"]) expect(screen.queryByRole("button", { name })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Zapisz przyjęcie i zamknij zwrot" }));
    const heading = await screen.findByRole("heading", { name: "Zwrot przyjęty — rozliczył go InPost Merchant" });
    expect(document.activeElement).toBe(heading);
    expect(screen.queryByTestId("refund-refusal")).toBeNull();
    expect(calls("returns_refund")).toHaveLength(0);
  });

  it("a payment the platform declined is paid again from the settlement through the platform", async () => {
    const { settlement, d: declined } = afterOwnRefund("err_return_refund_declined_balance", "failed");
    fake.on("get_single_return_details", () => declined);
    fake.on("returns_receive", () => declined);
    fake.on("returns_refund", () => ({ ...declined, refund: { settlement, state: "pending" as const, error: null }, operations: [{ operationId: 5, kind: "refund" as const, state: "pending" as const, error: null }] }));
    renderAt("/zwroty/przyjmij/7");
    await screen.findByTestId("pay-again");
    expect(screen.queryByTestId("platform-decision")).toBeNull();
    expect(screen.getByTestId("refund-refusal").textContent).toContain("Doładuj saldo konta na platformie i rozlicz zwrot ponownie.");
    fireEvent.click(screen.getByRole("button", { name: "Rozlicz teraz" }));
    const dialog = await screen.findByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
    fireEvent.click(within(dialog).getByRole("button", { name: /^Zwróć .* przez API$/ }));
    await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    expect(calls("returns_refund")).toHaveLength(1);
    expect(calls("returns_refund")[0].args.params).toMatchObject({ method: "api", delivery: PLN(1200), lines: [{ itemId: "A", amount: PLN(3998) }] });
  });

  /** Received here; the platform accepted it itself with its own amount (the item, not the delivery) and declined paying it. */
  function declinedByThePlatform(over: Partial<ReturnDetails> = {}): ReturnDetails {
    return details({
      channel: { platform: "inpost_merchant", account: "magazyn" },
      status: "approved",
      receipt: { items: [{ itemId: "A", units: [{ condition: "full", restock: true, placeId: null }, { condition: "full", restock: true, placeId: null }] }] },
      capabilities: { ...details().capabilities, refundViaApi: true, rejectViaApi: false, manualRefund: false, zeroRefund: false },
      platformDecision: { kind: "accepted", reason: null, refundAmount: PLN(3998), refundState: "failed" },
      ...over,
    });
  }

  it("after the platform's decline the settlement offers the amount it pays again, fills it in, and one click pays it", async () => {
    const declined = declinedByThePlatform();
    fake.on("get_single_return_details", () => declined);
    fake.on("returns_receive", () => declined);
    fake.on("returns_refund", (args) => {
      const p = args.params as { lines: { itemId: string; amount: { currency: string; amountMinor: number } }[]; delivery: { currency: string; amountMinor: number } };
      const settlement = { mode: "partial" as const, method: "api" as const, lines: p.lines, delivery: p.delivery, amount: PLN(3998), note: "" };
      return { ...declined, refund: { settlement, state: "pending" as const, error: null }, operations: [{ operationId: 5, kind: "refund" as const, state: "pending" as const, error: null }] };
    });
    renderAt("/zwroty/przyjmij/7");
    expect((await screen.findByTestId("pay-again")).textContent).toMatch(/Platforma wypłaci ponownie 39,98\s*zł\./);
    fireEvent.click(screen.getByRole("button", { name: "Rozlicz teraz" }));
    const dialog = await screen.findByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
    expect(within(dialog).getByTestId("repay-amount").textContent).toMatch(/Platforma wypłaci ponownie 39,98\s*zł/);
    expect(within(dialog).getByTestId("refund-total").textContent).toMatch(/^39,98\s*zł$/);
    expect(within(dialog).queryByTestId("repay-mismatch")).toBeNull();
    // The whole order with its delivery is more than the platform pays: named, and not sent.
    fireEvent.click(within(dialog).getByRole("tab", { name: /^Pełny/ }));
    expect(within(dialog).getByTestId("repay-mismatch").textContent).toMatch(/tylko kwoty 39,98\s*zł, a wpisano 51,98\s*zł/);
    expect((within(dialog).getByRole("button", { name: /^Zwróć .* przez API$/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(dialog).getByRole("tab", { name: "Częściowy" }));
    const pay = within(dialog).getByRole("button", { name: /^Zwróć 39,98\s*zł przez API$/ }) as HTMLButtonElement;
    expect(pay.disabled).toBe(false);
    fireEvent.click(pay);
    await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    expect(calls("returns_refund")).toHaveLength(1);
    expect(calls("returns_refund")[0].args.params).toMatchObject({ method: "api", delivery: PLN(0), lines: [{ itemId: "A", amount: PLN(3998) }] });
  });

  it("a refusal of another amount names the one the platform pays, and the dialog opens on it", async () => {
    const other = { mode: "full" as const, method: "api" as const, lines: [{ itemId: "A", amount: PLN(3998) }], delivery: PLN(1200), amount: PLN(5198), note: "" };
    const refused = declinedByThePlatform({
      refund: { settlement: other, state: "failed", error: 'err_return_refund_amount_needed:{"amountMinor":3998,"currency":"PLN"}' },
      operations: [{ operationId: 4, kind: "refund", state: "failed", error: "err_return_refund_amount_needed" }],
    });
    fake.on("get_single_return_details", () => refused);
    renderAt("/zwroty/przyjmij/7");
    const refusal = await screen.findByTestId("refund-refusal");
    expect(refusal.textContent).toContain("Platforma ponawia wypłatę tylko w kwocie, którą sama przyjęła.");
    expect(refusal.textContent).toMatch(/Rozlicz zwrot ponownie kwotą 39,98\s*zł — tyle platforma wypłaci ponownie\./);
    fireEvent.click(screen.getByRole("button", { name: "Rozlicz teraz" }));
    const dialog = await screen.findByRole("dialog", { name: "Zwrot pieniędzy klientowi" });
    // The refused settlement is not offered again: the platform's amount is.
    expect(within(dialog).getByTestId("refund-total").textContent).toMatch(/^39,98\s*zł$/);
    expect((within(dialog).getByRole("button", { name: /^Zwróć 39,98\s*zł przez API$/ }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("a return whose platform could not be read is shown as stored, saying why", async () => {
    fake.on("get_single_return_details", () => details({ platformReadFailure: "err_local_timeout" }));
    renderAt("/zwroty/przyjmij/7");
    const note = await screen.findByTestId("platform-read-failure");
    expect(note.textContent).toBe("Nie udało się teraz odczytać tego zwrotu z platformy: Odczyt danych trwa zbyt długo. Spróbuj ponownie. Widzisz dane zapisane w Vestrano.");
    expect(screen.getByRole("button", { name: "Przejdź do oceny" })).toBeTruthy();
  });

  it("a return the platform is still paying waits after its receipt, says so, and can be closed without the payment confirmed", async () => {
    const paying = details({
      channel: { platform: "inpost_merchant", account: "magazyn" },
      status: "completed",
      capabilities: { ...details().capabilities, refundViaApi: false, rejectViaApi: false, manualRefund: false, zeroRefund: false },
      platformDecision: { kind: "accepted", reason: null, refundAmount: PLN(3604), refundState: "pending" },
    });
    const waiting = { ...paying, status: "approved" as const, receipt: { items: [] } };
    fake.on("get_single_return_details", () => paying);
    fake.on("returns_receive", (args) =>
      (args.params as { closeUnconfirmed?: boolean }).closeUnconfirmed ? { ...waiting, status: "completed" as const } : waiting,
    );
    renderAt("/zwroty/przyjmij/7");
    await toSettlementAllFull();
    expect((await screen.findByTestId("platform-decision")).textContent).toContain("zwrot zamkniemy, gdy platforma potwierdzi wypłatę");
    fireEvent.click(screen.getByRole("button", { name: "Zapisz przyjęcie" }));
    // Received, not closed: the settling step says the platform pays, and keeps a way to close.
    const note = await screen.findByTestId("platform-waiting");
    await waitFor(() => expect(document.activeElement).toBe(note));
    expect(note.textContent).toContain("Platforma wypłaca zwrot — zamkniemy go, gdy wypłata dojdzie");
    expect(note.textContent).toContain("Platforma nie potwierdziła wypłaty zwrotu.");
    expect(calls("returns_receive")[0].args.params).not.toHaveProperty("closeUnconfirmed");
    fireEvent.click(screen.getByRole("button", { name: "Zamknij bez potwierdzenia wypłaty" }));
    await screen.findByRole("heading", { name: "Zwrot zamknięty — platforma nie potwierdziła wypłaty" });
    expect(calls("returns_receive")[1].args.params).toMatchObject({ decision: { kind: "accept" }, closeUnconfirmed: true });
    expect(screen.getByTestId("close-settlement").textContent).toContain("Zamknięty bez potwierdzenia wypłaty przez platformę.");
    expect(calls("returns_refund")).toHaveLength(0);
  });

  it("a return refunded and closed opens on its summary, and its settling step never asks for the refund", async () => {
    const settlement = { mode: "full" as const, method: "api" as const, lines: [{ itemId: "A", amount: PLN(3998) }], delivery: PLN(1200), amount: PLN(5198), note: "" };
    fake.on("get_single_return_details", () =>
      details({ status: "completed", receipt: { items: [] }, refund: { settlement, state: "done", error: null }, operations: [{ operationId: 4, kind: "refund", state: "done", error: null }] }),
    );
    renderAt("/zwroty/przyjmij/7");
    await screen.findByTestId("close-settlement");
    expect(screen.queryByText("Wymagany")).toBeNull();
    // Closed: nothing leads back to a step that would change it.
    expect(screen.queryByRole("button", { name: "Wstecz" })).toBeNull();
    expect(screen.queryByRole("button", { name: /^Krok \d/ })).toBeNull();
  });

  it("says which goods were not taken off stock because their product is gone", async () => {
    fake.on("get_single_return_details", () =>
      details({
        status: "rejected",
        rejection: { code: null, reason: "Odrzucony w InPost Merchant" },
        platformDecision: { kind: "rejected", reason: null, refundAmount: null, refundState: null },
        stockSkipped: [{ itemId: "A", productId: 99, quantity: 2, kind: "takeBack" }],
      }),
    );
    renderAt("/zwroty/przyjmij/7");
    const skipped = await screen.findByTestId("stock-skipped");
    expect(skipped.textContent).toMatch(/2 szt\. nie zdjęto ze stanu — tego produktu nie ma już w magazynie\./);
  });

  it("after saving to settle later the focus is on the closing step's heading", async () => {
    fake.on("get_single_return_details", () => details());
    fake.on("returns_receive", () => details({ receipt: { items: [] }, status: "approved" }));
    renderAt("/zwroty/przyjmij/7");
    await toSettlementAllFull();
    fireEvent.click(await screen.findByRole("button", { name: "Zapisz i rozlicz później" }));
    const heading = await screen.findByRole("heading", { name: "Zwrot przyjęty" });
    await waitFor(() => expect(document.activeElement).toBe(heading));
  });

  it("a return Allegro rejected itself is not shown as a rejection kept only here", async () => {
    const rejectedThere = details({
      status: "rejected",
      rejection: { code: "REFUND_REJECTED", reason: "Brak dowodu zakupu" },
      capabilities: { ...details().capabilities, rejectViaApi: false },
      platformDecision: { kind: "rejected", reason: "Brak dowodu zakupu", refundAmount: null, refundState: null },
    });
    fake.on("get_single_return_details", () => rejectedThere);
    renderAt("/zwroty/przyjmij/7");
    await screen.findByRole("heading", { name: "Zwrot odrzucony" });
    const text = screen.getByTestId("close-settlement").textContent ?? "";
    expect(text).toContain("Tak zdecydował Allegro; nic nie wysłano do platformy.");
    expect(text).not.toContain("Zapisane tylko w Vestrano");
  });

  it("a return finished on Allegro says so, takes its goods into stock and stays finished, without a refund", async () => {
    const finished = details({ status: "completed", platformDecision: { kind: "finished", reason: null, refundAmount: null, refundState: null } });
    fake.on("get_single_return_details", () => finished);
    fake.on("returns_receive", () => ({ ...finished, receipt: { items: [] } }));
    renderAt("/zwroty/przyjmij/7");
    await toSettlementAllFull();
    const decision = await screen.findByTestId("platform-decision");
    expect(decision.textContent).toContain("Allegro zakończył ten zwrot u siebie.");
    for (const name of ["Rozlicz teraz", "Odrzuć zwrot", "Zapisz i rozlicz później"]) expect(screen.queryByRole("button", { name })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Zapisz przyjęcie i zamknij zwrot" }));
    await screen.findByRole("heading", { name: "Zwrot zakończony na platformie Allegro" });
    expect(calls("returns_refund")).toHaveLength(0);
  });

  it("a return handled by the platform shows only its notice", async () => {
    fake.on("get_single_return_details", () => details({ handledByPlatform: true }));
    renderAt("/zwroty/przyjmij/7");
    await screen.findByText("Ten zwrot przyjmuje magazyn platformy — nie przyjmujesz go u siebie.");
    expect(screen.queryByRole("navigation")).toBeNull();
  });
});

describe("refund dialog", () => {
  function open(over: Partial<ReturnDetails> = {}) {
    const d = details(over);
    let confirmed: unknown = null;
    const items = buildWorkingItems(d).map((i) => ({ ...i, units: i.units.map((u) => ({ ...u, condition: "full" as const })) }));
    render(<RefundDialog details={d} items={items} stored={null} busy={false} failure={null} onClose={() => {}} onConfirm={(s) => (confirmed = s)} />);
    return { dialog: screen.getByRole("dialog", { name: "Zwrot pieniędzy klientowi" }), confirmed: () => confirmed };
  }

  it("a partial total of 0 without zero refunds keeps the confirm button off and shows the platform's note", () => {
    const { dialog } = open();
    fireEvent.click(within(dialog).getByRole("tab", { name: "Częściowy" }));
    fireEvent.change(within(dialog).getByRole("textbox", { name: "Kwota do zwrotu: Kubek" }), { target: { value: "0" } });
    fireEvent.change(within(dialog).getByRole("textbox", { name: "Kwota do zwrotu: Dostawa" }), { target: { value: "0" } });
    expect(within(dialog).getByText(/Pieniądze klientowi zwraca platforma/)).toBeTruthy();
    expect((within(dialog).getByRole("button", { name: "Zakończ bez wypłaty" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("a partial line above the item's value disables the confirm button; a valid one sends the partial settlement", () => {
    const { dialog, confirmed } = open();
    fireEvent.click(within(dialog).getByRole("tab", { name: "Częściowy" }));
    const line = within(dialog).getByRole("textbox", { name: "Kwota do zwrotu: Kubek" });
    // Amounts start in the interface's own decimal form, as every amount beside them.
    expect((line as HTMLInputElement).value).toBe("39,98");
    fireEvent.change(line, { target: { value: "40,00" } });
    expect(line.getAttribute("aria-invalid")).toBe("true");
    // The field says why it counts for nothing: the item is worth 2 × 19,99 zł.
    expect(within(dialog).getByText(/^Najwyżej 39,98\s*zł — więcej ta pozycja nie jest warta\.$/)).toBeTruthy();
    fireEvent.change(line, { target: { value: "dużo" } });
    expect(within(dialog).getByText("Wpisz kwotę, np. 12,50.")).toBeTruthy();
    expect((within(dialog).getByRole("button", { name: /Zwróć .* przez API/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(line, { target: { value: "10,005" } });
    fireEvent.click(within(dialog).getByRole("button", { name: /Zwróć .* przez API/ }));
    expect(confirmed()).toEqual({
      mode: "partial",
      method: "api",
      lines: [{ itemId: "A", amount: PLN(1001) }],
      delivery: PLN(1200),
      amount: PLN(2201),
      note: "",
    });
  });

  // A Polish seller groups thousands with a space, or pastes an amount with the no-break space the
  // locale formats with: the line reads as the amount shown, not as no amount.
  it.each(["1 000,50", "1\u00a0000,50"])("a partial line typed as %j reads as the amount shown", (typed) => {
    const { dialog, confirmed } = open({ items: [{ ...details().items[0], price: PLN(150000), expected: 1 }] });
    fireEvent.click(within(dialog).getByRole("tab", { name: "Częściowy" }));
    const line = within(dialog).getByRole("textbox", { name: "Kwota do zwrotu: Kubek" });
    fireEvent.change(line, { target: { value: typed } });
    expect(line.getAttribute("aria-invalid")).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: /Zwróć .* przez API/ }));
    expect(confirmed()).toMatchObject({ mode: "partial", lines: [{ itemId: "A", amount: PLN(100050) }], amount: PLN(101250) });
  });

  it.each([
    ["rejected", { rejection: { code: "ITEM_MISMATCH", reason: "" }, status: "rejected" as const }, "Ten zwrot został w międzyczasie odrzucony — nie można go już rozliczyć."],
    ["being rejected", { operations: [{ operationId: 5, kind: "reject" as const, state: "pending" as const, error: null }] }, "Odrzucenie tego zwrotu czeka na potwierdzenie platformy — nie można go teraz rozliczyć."],
  ])("a return %s in the meantime says so and takes no refund", (_name, over, text) => {
    const { dialog } = open({ ...over, capabilities: { ...details().capabilities, refundViaApi: false } });
    expect(within(dialog).getByRole("alert").textContent).toBe(text);
    expect(within(dialog).queryByText("Ta platforma nie przyjmuje refundu przez API.")).toBeNull();
    for (const button of within(dialog).getAllByRole("button", { name: /Zwróć|Zapisz zwrot|Zakończ bez wypłaty/ })) expect((button as HTMLButtonElement).disabled).toBe(true);
  });

  it("a manual refund needs a note", () => {
    const { dialog, confirmed } = open({ capabilities: { ...details().capabilities, refundViaApi: false } });
    expect((within(dialog).getByRole("radio", { name: /Przez API platformy/ }) as HTMLInputElement).disabled).toBe(true);
    const save = () => within(dialog).getByRole("button", { name: /Zapisz zwrot/ }) as HTMLButtonElement;
    expect(save().disabled).toBe(true);
    fireEvent.change(within(dialog).getByRole("textbox", { name: "Sposób zwrotu" }), { target: { value: " przelew " } });
    fireEvent.click(save());
    expect(confirmed()).toMatchObject({ mode: "full", method: "manual", note: "przelew" });
  });
});

describe("reject dialog", () => {
  const listed = [
    { value: "REFUND_REJECTED", label: { kind: "raw" as const, text: "Odmowa zwrotu" } },
    { value: "ITEM_MISMATCH", label: { kind: "raw" as const, text: "Inny produkt" } },
  ];
  it.each([
    ["Allegro without a list (its default code)", "allegro", true, [], null, true],
    ["Allegro's REFUND_REJECTED", "allegro", true, listed, "REFUND_REJECTED", true],
    ["another Allegro code", "allegro", true, listed, "ITEM_MISMATCH", false],
    ["a rejection kept only in Vestrano", "allegro", false, [], null, false],
    ["InPost Merchant", "inpost_merchant", true, [{ value: "DMG", label: { kind: "raw" as const, text: "Uszkodzony" } }], "DMG", false],
  ])("asks for a reason only where the platform needs one: %s", (_name, platform, viaApi, reasons, code, needed) => {
    let confirmed: unknown = null;
    const d = details({ channel: { platform, account: "sklep" }, capabilities: { ...details().capabilities, rejectViaApi: viaApi, rejectionReasons: reasons } });
    render(<RejectDialog details={d} busy={false} failure={null} onClose={() => {}} onConfirm={(c, r) => (confirmed = [c, r])} />);
    const dialog = screen.getByRole("dialog", { name: "Odrzucić zwrot?" });
    if (code) fireEvent.change(within(dialog).getByRole("combobox"), { target: { value: code } });
    const reason = within(dialog).getByRole("textbox", { name: needed ? "Powód odrzucenia" : "Powód odrzucenia (opcjonalnie)" });
    expect(reason.getAttribute("aria-required")).toBe(String(needed));
    const confirm = within(dialog).getByRole("button", { name: "Odrzuć zwrot" }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(needed);
    expect(within(dialog).queryByText(/Allegro wymaga uzasadnienia/) !== null).toBe(needed);
    if (!needed) {
      fireEvent.click(confirm);
      expect(confirmed).toEqual([code, ""]);
    }
  });
});

describe("reject reasons", () => {
  it("names a bare InPost code without a description by its Polish text, and keeps described ones", () => {
    const reasons = [
      { value: "1", label: { kind: "raw" as const, text: "Produkt uszkodzony przez klienta" } },
      { value: "2", label: { kind: "raw" as const, text: "OTHER" } },
    ];
    const d = details({ channel: { platform: "inpost_merchant", account: "" }, capabilities: { ...details().capabilities, rejectionReasons: reasons } });
    render(<RejectDialog details={d} busy={false} failure={null} onClose={() => {}} onConfirm={() => {}} />);
    const options = within(screen.getByRole("combobox")).getAllByRole("option").map((o) => o.textContent);
    expect(options).toEqual(["Wybierz powód", "Produkt uszkodzony przez klienta", "Inny powód"]);
  });
});

describe("returns list and the sync", () => {
  it("shows the sync summary with its failures and reloads once when a sync ends", async () => {
    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [row("R1")], total: 1, allCount: 1 }));
    renderAt("/zwroty");
    await screen.findByText("1 zwrot");
    const before = calls("fetch_returns_page_data_by_filters").length;
    returnsStore.setState((s) => ({
      running: false,
      summary: { added: 2, updated: 1, skipped: 26, failures: [{ account: "allegro / sklep", kind: "error", message: "err_server_unavailable" }, { account: "erli / demo-erli", kind: "skipped", message: "err_not_available" }] },
      revision: s.revision + 1,
    }));
    const strip = await screen.findByTestId("returns-sync-strip");
    expect(strip.textContent).toContain("Synchronizacja zakończona. Dodano: 2, zaktualizowano: 1.");
    expect(strip.textContent).toContain("Nie udało się zsynchronizować 1 konta.");
    // Accounts by their platform's name; the Erli account was skipped, not failed.
    expect(strip.textContent).toContain("Allegro · sklep: ");
    expect(strip.textContent).toContain("Pominięto konto bez obsługi zwrotów: ERLI · demo-erli.");
    // The returns whose orders are not here are counted on the screen, not only in the terminal.
    expect(strip.textContent).toContain("Pominięto 26 zwrotów, których zamówień nie ma w Vestrano");
    await waitFor(() => expect(calls("fetch_returns_page_data_by_filters").length).toBe(before + 1));
    returnsStore.setState({ summary: null });
  });
});

describe("the returns a sync left out", () => {
  const MISSING_PL = /Pominięto \d+ zwrot\S*, któr\S+ zamówie\S+ nie ma w Vestrano — zsynchronizuj zamówienia i zwroty jeszcze raz\./;
  const WITHDRAWN_PL = /Nie można pobrać \d+ zwrot\S*: platforma nie udostępnia już \S+ zamówie\S+, więc kolejna synchronizacja \S+ nie przyniesie — obsłuż \S+ w panelu sprzedawcy na platformie\./;
  const OUT_OF_REACH_PL = /Pominięto \d+ zwrot\S*, któr\S+ zamówieni\S+ złożono przed zakresem synchronizacji zamówień \(sięga on 30 dni przed pierwszą synchronizacją\), więc żadna synchronizacja \S+ nie przyniesie — obsłuż \S+ w panelu sprzedawcy na platformie\./;
  afterEach(() => {
    setLanguage("pl");
    returnsStore.setState({ summary: null });
  });

  // Each kind with the way out that works for it: an orders sync for an order that is not here yet,
  // the platform's own panel for an order the platform no longer gives out or the orders sync no
  // longer reads.
  it.each([
    { name: "orders not here only", skipped: 26, unavailable: undefined, outOfReach: undefined, texts: ["Pominięto 26 zwrotów, których zamówień nie ma w Vestrano — zsynchronizuj zamówienia i zwroty jeszcze raz."], absent: [WITHDRAWN_PL, OUT_OF_REACH_PL] },
    { name: "withdrawn orders only", skipped: undefined, unavailable: 8, outOfReach: undefined, texts: ["Nie można pobrać 8 zwrotów: platforma nie udostępnia już ich zamówień, więc kolejna synchronizacja ich nie przyniesie — obsłuż je w panelu sprzedawcy na platformie."], absent: [MISSING_PL, OUT_OF_REACH_PL] },
    { name: "one withdrawn order", skipped: 0, unavailable: 1, outOfReach: 0, texts: ["Nie można pobrać 1 zwrotu: platforma nie udostępnia już jego zamówienia, więc kolejna synchronizacja go nie przyniesie — obsłuż go w panelu sprzedawcy na platformie."], absent: [MISSING_PL, OUT_OF_REACH_PL] },
    { name: "orders out of the orders sync's reach only", skipped: undefined, unavailable: undefined, outOfReach: 18, texts: ["Pominięto 18 zwrotów, których zamówienia złożono przed zakresem synchronizacji zamówień (sięga on 30 dni przed pierwszą synchronizacją), więc żadna synchronizacja ich nie przyniesie — obsłuż je w panelu sprzedawcy na platformie."], absent: [MISSING_PL, WITHDRAWN_PL] },
    { name: "one order out of reach", skipped: undefined, unavailable: undefined, outOfReach: 1, texts: ["Pominięto 1 zwrot, którego zamówienie złożono przed zakresem synchronizacji zamówień (sięga on 30 dni przed pierwszą synchronizacją), więc żadna synchronizacja go nie przyniesie — obsłuż go w panelu sprzedawcy na platformie."], absent: [MISSING_PL, WITHDRAWN_PL] },
    { name: "every kind", skipped: 3, unavailable: 22, outOfReach: 2, texts: ["Pominięto 3 zwroty, których zamówień nie ma w Vestrano", "Nie można pobrać 22 zwrotów: platforma nie udostępnia już ich zamówień", "Pominięto 2 zwroty, których zamówienia złożono przed zakresem synchronizacji zamówień"], absent: [] },
    { name: "none", skipped: undefined, unavailable: undefined, outOfReach: undefined, texts: ["Synchronizacja zakończona. Dodano: 2, zaktualizowano: 1."], absent: [MISSING_PL, WITHDRAWN_PL, OUT_OF_REACH_PL] },
  ])("$name", async ({ skipped, unavailable, outOfReach, texts, absent }) => {
    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [row("R1")], total: 1, allCount: 1 }));
    renderAt("/zwroty");
    await screen.findByText("1 zwrot");
    returnsStore.setState((s) => ({ running: false, summary: { added: 2, updated: 1, failures: [], skipped, unavailable, outOfReach }, revision: s.revision + 1 }));
    const strip = await screen.findByTestId("returns-sync-strip");
    for (const text of texts) expect(strip.textContent).toContain(text);
    for (const pattern of absent) expect(strip.textContent).not.toMatch(pattern);
  });

  // Each return no sync brings is named as the seller finds it in the platform's panel: a short
  // list, the rest behind "pokaż wszystkie", and those past what the summary carries counted.
  it("names the returns to handle, a few at first and all on request", async () => {
    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [row("R1")], total: 1, allCount: 1 }));
    renderAt("/zwroty");
    await screen.findByText("1 zwrot");
    // The day the order was placed, as the seller's own calendar (the machine's zone) shows it.
    const ordered = new Date(Date.now() - 60 * 86_400_000);
    const two = (n: number) => String(n).padStart(2, "0");
    const orderedDay = `${two(ordered.getDate())}.${two(ordered.getMonth() + 1)}.${ordered.getFullYear()}`;
    const toHandle = Array.from({ length: 7 }, (_, i) => ({
      account: "allegro / sklep",
      reason: i < 4 ? "unavailable" : "outOfReach",
      returnNumber: `RET-00000${i}`,
      orderNumber: `zam-${i}`,
      ...(i < 4 ? {} : { orderDate: ordered.toISOString() }),
      ...(i === 0 ? {} : { buyer: `kupujacy-${i} (k${i}@example.test)` }),
    }));
    returnsStore.setState((s) => ({ running: false, summary: { added: 0, updated: 0, failures: [], unavailable: 4, outOfReach: 6, toHandle, toHandleMore: 3 }, revision: s.revision + 1 }));
    const list = await screen.findByTestId("returns-to-handle");
    const lines = () => Array.from(list.querySelectorAll("li")).map((li) => li.textContent);
    expect(lines()).toEqual([
      "zwrot RET-000000, zamówienie zam-0 (Allegro · sklep)",
      "zwrot RET-000001, zamówienie zam-1 (Allegro · sklep) · kupujący: kupujacy-1 (k1@example.test)",
      "zwrot RET-000002, zamówienie zam-2 (Allegro · sklep) · kupujący: kupujacy-2 (k2@example.test)",
      "zwrot RET-000003, zamówienie zam-3 (Allegro · sklep) · kupujący: kupujacy-3 (k3@example.test)",
      `zwrot RET-000004, zamówienie zam-4 (Allegro · sklep) · złożone ${orderedDay} · kupujący: kupujacy-4 (k4@example.test)`,
    ]);
    const strip = screen.getByTestId("returns-sync-strip");
    expect(strip.textContent).toContain("Zwroty do obsłużenia w panelu sprzedawcy:");
    expect(strip.textContent).toContain("oraz 3 kolejne, których lista nie mieści — znajdziesz je w panelu sprzedawcy.");
    fireEvent.click(screen.getByRole("button", { name: "pokaż wszystkie (7)" }));
    expect(lines()).toHaveLength(7);
    expect(lines()[6]).toBe(`zwrot RET-000006, zamówienie zam-6 (Allegro · sklep) · złożone ${orderedDay} · kupujący: kupujacy-6 (k6@example.test)`);
    expect(screen.queryByRole("button", { name: /pokaż wszystkie/ })).toBeNull();
  });

  it("names a short list whole, with no button", async () => {
    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [row("R1")], total: 1, allCount: 1 }));
    renderAt("/zwroty");
    await screen.findByText("1 zwrot");
    const toHandle = Array.from({ length: 5 }, (_, i) => ({ account: "inpost_merchant / b", reason: "unavailable", returnNumber: `Z${i}`, orderNumber: `O${i}` }));
    returnsStore.setState((s) => ({ running: false, summary: { added: 0, updated: 0, failures: [], unavailable: 5, toHandle }, revision: s.revision + 1 }));
    const list = await screen.findByTestId("returns-to-handle");
    expect(list.querySelectorAll("li")).toHaveLength(5);
    expect(screen.queryByRole("button", { name: /pokaż wszystkie/ })).toBeNull();
    expect(screen.getByTestId("returns-sync-strip").textContent).not.toContain("oraz");
  });

  it("tells the kinds apart in English too", async () => {
    setLanguage("en");
    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [row("R1")], total: 1, allCount: 1 }));
    renderAt("/zwroty");
    await screen.findByText("1 return");
    returnsStore.setState((s) => ({ running: false, summary: { added: 0, updated: 0, failures: [], skipped: 1, unavailable: 8, outOfReach: 2 }, revision: s.revision + 1 }));
    const strip = await screen.findByTestId("returns-sync-strip");
    expect(strip.textContent).toContain("1 return was left out: its order is not in Vestrano — synchronise the orders, then the returns again.");
    expect(strip.textContent).toContain("8 returns cannot be fetched: the platform no longer gives out their orders, so another sync will not bring them — handle them in the platform's seller panel.");
    expect(strip.textContent).toContain("2 returns were left out: their orders were placed before the orders sync's reach (30 days before the first orders sync), so no sync will bring them — handle them in the platform's seller panel.");
  });
});

// The standings of a return, from the table the native tests read too: the screen's own rule of a
// closed return agrees with the action the program gives the list, the list offers that action and
// nothing else, and the receive screen offers a change exactly where the list offers receiving.
describe("every standing of a return", () => {
  interface Standing {
    name: string;
    status: ReturnDetails["status"];
    handledByPlatform: boolean;
    receipt: boolean;
    rejection: boolean;
    rejectPending: boolean;
    action: "receive" | "summary" | "handledByPlatform";
  }
  const table = JSON.parse(readFileSync(resolve(process.cwd(), "../tests/records/return_standings.json"), "utf8")) as { cases: Standing[] };

  function standingDetails(c: Standing): ReturnDetails {
    const received = { items: [{ itemId: "A", units: [{ condition: "full" as const, restock: false, placeId: null }, { condition: "full" as const, restock: false, placeId: null }] }] };
    return details({
      status: c.status,
      handledByPlatform: c.handledByPlatform,
      receipt: c.receipt ? received : null,
      rejection: c.rejection ? { code: null, reason: "Uszkodzony" } : null,
      operations: c.rejectPending ? [{ operationId: 9, kind: "reject", state: "pending", error: null }] : [],
      // Where the status comes from the platform alone, its decision says so.
      platformDecision:
        c.status === "rejected" && !c.rejection
          ? { kind: "rejected", reason: "Uszkodzony", refundAmount: null, refundState: null }
          : c.status === "completed" && !c.receipt
            ? { kind: "accepted", reason: null, refundAmount: PLN(3998), refundState: "done" }
            : null,
    });
  }

  // What moves a return on from its screen; none of it may show where the list offers only the summary.
  const CHANGES = ["Zatwierdź ocenę i przejdź do rozliczenia", "Przejdź do oceny", "Rozlicz teraz", "Zapisz i rozlicz później", "Przejdź do podsumowania", "Zamknij jako odrzucony", "Zapisz przyjęcie i zamknij zwrot", "Odrzuć zwrot", "Wstecz"];

  it.each(table.cases.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    const d = standingDetails(c);
    // The screen's rule, on its own, gives the program's action.
    const own = c.handledByPlatform ? "handledByPlatform" : isClosed(d) || rejectPending(d) ? "summary" : "receive";
    expect(own).toBe(c.action);
    expect(rowAction({ action: c.action, handledByPlatform: c.handledByPlatform })).toBe(c.action);

    fake.on("fetch_returns_page_data_by_filters", () => ({ rows: [row("7", { status: c.status, handledByPlatform: c.handledByPlatform, action: c.action })], total: 1, allCount: 1 }));
    fake.on("get_single_return_details", () => d);
    renderAt("/zwroty");
    const cell = await waitFor(() => {
      const found = document.querySelector('[data-return-id="7"]');
      expect(found).not.toBeNull();
      return found as HTMLElement;
    });
    const links = within(cell).queryAllByRole("link").map((l) => l.textContent);
    expect(links).toEqual({ receive: ["Przyjmij zwrot"], summary: ["Pokaż zwrot"], handledByPlatform: [] }[c.action]);
    if (c.action === "handledByPlatform") return;

    fireEvent.click(within(cell).getByRole("link"));
    // Loaded: the step bar shows once the details are there.
    await screen.findByRole("navigation", { name: "Etapy przyjęcia zwrotu" });
    const offered = screen
      .queryAllByRole("button")
      .filter((b) => (CHANGES.includes(b.textContent ?? "") || /^Krok \d/.test(b.getAttribute("aria-label") ?? "")) && !(b as HTMLButtonElement).disabled);
    if (c.action === "receive") expect(offered.length).toBeGreaterThan(0);
    else expect(offered.map((b) => b.textContent)).toEqual([]);
    cleanup();
  });
});
