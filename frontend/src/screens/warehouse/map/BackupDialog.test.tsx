// The backup export tells the seller which products' photos the file could not carry.
import "../../../i18n";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { FakeTransport, signedInFake } from "../../../test/fakeTransport";
import { BackupDialog } from "./BackupDialog";
import { SaveQueue } from "./saveQueue";

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
  fake.on("plugin:dialog|available", () => true).on("plugin:dialog|save", () => "/home/sprzedawca/magazyn.vestrmagazyn");
});
afterEach(cleanup);

function renderDialog() {
  const queue = new SaveQueue({ saveLayout: async () => {}, onFailure: () => {}, reload: async () => {} });
  render(<BackupDialog yards={[{ id: 1, name: "Hala", objects: [] }]} queue={queue} onClose={() => {}} onImported={() => {}} />);
}

it("names the products whose photos the saved backup left out", async () => {
  fake.on("warehouse_backup_export", () => ({ photosLeftOut: ["Duży obraz", "Kubek"] }));
  renderDialog();
  fireEvent.click(screen.getByRole("button", { name: "Eksportuj do pliku" }));
  expect(await screen.findByText("Zapisano kopię magazynu.")).toBeTruthy();
  expect(
    screen.getByText("Pominięto zdjęcia produktów (za duże — ponad 10 MiB — lub nieczytelne): Duży obraz, Kubek."),
  ).toBeTruthy();
  expect(fake.calls.find((c) => c.cmd === "warehouse_backup_export")?.args.path).toBe("/home/sprzedawca/magazyn.vestrmagazyn");
});

it("shows no such note when every photo went into the file", async () => {
  fake.on("warehouse_backup_export", () => null);
  renderDialog();
  fireEvent.click(screen.getByRole("button", { name: "Eksportuj do pliku" }));
  expect(await screen.findByText("Zapisano kopię magazynu.")).toBeTruthy();
  expect(screen.queryByText(/Pominięto zdjęcia/)).toBeNull();
});

let operation = 0;
const progress = (data: Record<string, unknown>) =>
  fake.emit("warehouse-backup-progress", { ownerId: 1, operationId: ++operation, data });

it("shows the export's progress while it runs and stops it on the seller's word", async () => {
  let answer: (value: unknown) => void = () => {};
  let refuse: (failure: unknown) => void = () => {};
  fake
    .on("warehouse_backup_export", () => new Promise((resolve, reject) => ((answer = resolve), (refuse = reject))))
    .on("warehouse_backup_cancel", () => {
      refuse("err_warehouse_backup_cancelled");
      return null;
    });
  renderDialog();
  fireEvent.click(screen.getByRole("button", { name: "Eksportuj do pliku" }));
  await waitFor(() => expect(fake.listenerCount("warehouse-backup-progress")).toBe(1));
  progress({ run: "export", products: 450, productsTotal: 900, bytes: 1_900_000_000, bytesTotal: null });
  expect(await screen.findByText(/Zapisywanie kopii: 450 z 900 produktów/)).toBeTruthy();
  expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("50");
  fireEvent.click(screen.getByRole("button", { name: "Przerwij" }));
  expect(await screen.findByText("Przerwano. Magazyn został bez zmian.")).toBeTruthy();
  expect(fake.commandsCalled()).toContain("warehouse_backup_cancel");
  expect(screen.queryByRole("progressbar")).toBeNull();
  // The run's listener goes with the effect's clean-up, which may come after the text is shown.
  await waitFor(() => expect(fake.listenerCount("warehouse-backup-progress")).toBe(0));
  answer(null);
});

it("says what an import brought in and stays open", async () => {
  let closed = false;
  let imported = false;
  fake
    .on("plugin:dialog|open", () => "/home/sprzedawca/magazyn.vestrmagazyn")
    .on("warehouse_backup_inspect", () => ({ exportedAt: "2026-12-01T10:00:00+00:00", products: 900, yards: ["Hala", "Plac"], yardCount: 2 }))
    .on("warehouse_backup_import", () => null)
    .on("warehouse_map_load", () => ({ yards: [], products: [] }))
    .on("warehouse_unlinked_orders", () => ({
      total: 2,
      pieces: 3,
      piecesNotGivenBack: 0,
      offersUnlinked: 5,
      orders: [],
      lastImport: { offersUnlinked: 5, ordersNotTaken: 2, ordersNotGivenBack: 0 },
    }));
  const queue = new SaveQueue({ saveLayout: async () => {}, onFailure: () => {}, reload: async () => {} });
  render(
    <BackupDialog
      yards={[{ id: 1, name: "Hala", objects: [] }]}
      queue={queue}
      onClose={() => (closed = true)}
      onImported={() => (imported = true)}
    />,
  );
  fireEvent.click(screen.getByRole("tab", { name: "Import" }));
  fireEvent.click(screen.getByRole("button", { name: "Wybierz plik kopii…" }));
  fireEvent.click(await screen.findByRole("checkbox", { name: /Rozumiem/ }));
  // Before the seller confirms: the file carries no offer links, and what that costs.
  expect(
    screen.getByText(
      "Plik nie zawiera powiązań produktów z ofertami: dopóki nie przypiszesz produktów do ofert w Katalogu, zamówienia nie zdejmą nic ze stanu magazynu.",
    ),
  ).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Zaimportuj i wymaż obecny magazyn" }));
  const confirm = await screen.findByRole("button", { name: /Tak, wymaż i zaimportuj/ });
  await waitFor(() => expect((confirm as HTMLButtonElement).disabled).toBe(false));
  fireEvent.click(confirm);
  expect(await screen.findByText("Zaimportowano magazyn z pliku: 900 produktów, 2 podwórka.")).toBeTruthy();
  // After it: the same, with the offers left unlinked and the orders that took nothing meanwhile.
  expect(
    await screen.findByText(
      "Plik nie zawierał powiązań z ofertami: zamówienia nie zdejmą nic ze stanu, dopóki nie przypiszesz produktów do ofert w Katalogu." +
        " Bez produktu zostało 5 ofert." +
        " „Importuj z ofert” w Katalogu powiąże je ponownie z produktami po EAN-ie; filtr „Oferty bez produktu” w Katalogu pokazuje je wszystkie." +
        " 2 zamówienia nie zdjęły nic ze stanu przez oferty, które ten import zostawił bez produktu — lista jest w Dzienniku zdarzeń.",
    ),
  ).toBeTruthy();
  expect(imported).toBe(true);
  expect(closed).toBe(false);
});

// The line after an import counts only what that import left, each kind named as what it is: a second
// import that left nothing says nothing of the orders an earlier one left (they are listed in the event log).
it.each([
  {
    name: "a first import",
    left: { offersUnlinked: 1, ordersNotTaken: 1, ordersNotGivenBack: 5 },
    says:
      " Bez produktu została 1 oferta." +
      " „Importuj z ofert” w Katalogu powiąże je ponownie z produktami po EAN-ie; filtr „Oferty bez produktu” w Katalogu pokazuje je wszystkie." +
      " 1 zamówienie nie zdjęło nic ze stanu przez oferty, które ten import zostawił bez produktu — lista jest w Dzienniku zdarzeń." +
      " 5 anulowanych zamówień nie zwróciło sztuk zdjętych z produktów, które ten import zastąpił — lista jest w Dzienniku zdarzeń.",
  },
  {
    name: "a first import, cancellations only",
    left: { offersUnlinked: 0, ordersNotTaken: 0, ordersNotGivenBack: 2 },
    says: " 2 anulowane zamówienia nie zwróciły sztuk zdjętych z produktów, które ten import zastąpił — lista jest w Dzienniku zdarzeń.",
  },
  { name: "a second import that left nothing", left: { offersUnlinked: 0, ordersNotTaken: 0, ordersNotGivenBack: 0 }, says: "" },
])("names only what this import left: $name", async ({ left, says }) => {
  fake
    .on("warehouse_backup_import", () => null)
    .on("warehouse_map_load", () => ({ yards: [], products: [] }))
    // Three orders and four offers an earlier import left, still listed.
    .on("warehouse_unlinked_orders", () => ({
      total: 3,
      pieces: 4,
      piecesNotGivenBack: 2,
      offersUnlinked: 4,
      orders: [],
      lastImport: left,
    }));
  fireEvent.click(await importUpToTheQuestion());
  const noLinks =
    "Plik nie zawierał powiązań z ofertami: zamówienia nie zdejmą nic ze stanu, dopóki nie przypiszesz produktów do ofert w Katalogu.";
  expect(await screen.findByText(noLinks + says)).toBeTruthy();
  expect(screen.queryByText(/3 zamówienia/)).toBeNull();
});

it.each([
  { total: 1, text: "Zapisywanie kopii: 0 z 1 produktu" },
  { total: 4, text: "Zapisywanie kopii: 0 z 4 produktów" },
  { total: 5, text: "Zapisywanie kopii: 0 z 5 produktów" },
  { total: 22, text: "Zapisywanie kopii: 0 z 22 produktów" },
])("counts the export's products in Polish: $total", async ({ total, text }) => {
  fake.on("warehouse_backup_export", () => new Promise(() => {}));
  renderDialog();
  fireEvent.click(screen.getByRole("button", { name: "Eksportuj do pliku" }));
  await waitFor(() => expect(fake.listenerCount("warehouse-backup-progress")).toBe(1));
  progress({ run: "export", products: 0, productsTotal: total, bytes: 0, bytesTotal: null });
  expect(await screen.findByText(new RegExp(`^${text} \\(`))).toBeTruthy();
});

/** The import tab up to the last question, with a file chosen through the program's own dialog. */
async function importUpToTheQuestion() {
  fake
    .on("plugin:dialog|open", () => "/home/sprzedawca/magazyn.vestrmagazyn")
    .on("warehouse_backup_inspect", () => ({ exportedAt: "2026-12-01T10:00:00+00:00", products: 4, yards: ["Hala"], yardCount: 1 }));
  renderDialog();
  fireEvent.click(screen.getByRole("tab", { name: "Import" }));
  fireEvent.click(screen.getByRole("button", { name: "Wybierz plik kopii…" }));
  fireEvent.click(await screen.findByRole("checkbox", { name: /Rozumiem/ }));
  fireEvent.click(screen.getByRole("button", { name: "Zaimportuj i wymaż obecny magazyn" }));
  const confirm = await screen.findByRole("button", { name: /Tak, wymaż i zaimportuj/ });
  await waitFor(() => expect((confirm as HTMLButtonElement).disabled).toBe(false));
  return confirm;
}

it("leaves the last question behind once the import runs, and counts its products in Polish", async () => {
  fake.on("warehouse_backup_import", () => new Promise(() => {}));
  const confirm = await importUpToTheQuestion();
  expect(screen.getByText("Na pewno wymazać obecny magazyn?")).toBeTruthy();
  fireEvent.click(confirm);
  await waitFor(() => expect(fake.listenerCount("warehouse-backup-progress")).toBe(1));
  expect(screen.queryByText("Na pewno wymazać obecny magazyn?")).toBeNull();
  expect(screen.getByRole("progressbar")).toBeTruthy();
  for (const [count, text] of [
    [1, "Import: 1 produkt,"],
    [4, "Import: 4 produkty,"],
    [5, "Import: 5 produktów,"],
    [22, "Import: 22 produkty,"],
    [112, "Import: 112 produktów,"],
  ] as const) {
    progress({ run: "import", products: count, productsTotal: null, bytes: 10, bytesTotal: 100 });
    expect(await screen.findByText(new RegExp(`^${text}`))).toBeTruthy();
  }
});

it("says nothing of offer links for a file of the map alone", async () => {
  fake
    .on("plugin:dialog|open", () => "/home/sprzedawca/mapa.vestrmagazyn")
    .on("warehouse_backup_inspect", () => ({ exportedAt: "2026-12-01T10:00:00+00:00", products: null, yards: ["Hala"], yardCount: 1 }))
    .on("warehouse_backup_import", () => null)
    .on("warehouse_map_load", () => ({ yards: [], products: [] }));
  renderDialog();
  fireEvent.click(screen.getByRole("tab", { name: "Import" }));
  fireEvent.click(screen.getByRole("button", { name: "Wybierz plik kopii…" }));
  fireEvent.click(await screen.findByRole("checkbox", { name: /Rozumiem/ }));
  expect(screen.queryByText(/powiązań produktów z ofertami/)).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Zaimportuj i wymaż obecny magazyn" }));
  const confirm = await screen.findByRole("button", { name: /Tak, wymaż i zaimportuj/ });
  await waitFor(() => expect((confirm as HTMLButtonElement).disabled).toBe(false));
  fireEvent.click(confirm);
  expect(await screen.findByText("Zaimportowano magazyn z pliku: katalog bez zmian, 1 podwórko.")).toBeTruthy();
  expect(screen.queryByText(/powiązań z ofertami/)).toBeNull();
  expect(fake.commandsCalled()).not.toContain("warehouse_unlinked_orders");
});
