// The settings screen's "Dane aplikacji" card: its figures say that they count what can be
// removed, and after a clean-up the seller confirmed the focus stays on a control of the card
// (the one that started it, or the next one when that is now disabled), never on the page's body.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";
import { setLanguage } from "../../i18n";
import { resetUpdateCheckForTests } from "../../server/updates";
import { signedInFake, type FakeTransport } from "../../test/fakeTransport";
import { FILE_CATEGORIES, STORAGE_CATEGORIES, type StorageCategory, type StorageUsage } from "./api";
import SettingsScreen from "./SettingsScreen";

function usage(files: Partial<Record<StorageCategory, number>>, databaseFreeBytes = 8192): StorageUsage {
  return {
    categories: STORAGE_CATEGORIES.map((category) => {
      const count = files[category] ?? 0;
      const isFiles = FILE_CATEGORIES.includes(category);
      return {
        category,
        files: count,
        bytes: isFiles ? count * 1024 : null,
        older: [1, 3, 6, 12].map((age) => ({ age, files: count, bytes: isFiles ? count * 1024 : null })),
      };
    }),
    databaseBytes: 65536,
    databaseFreeBytes,
  };
}

let fake: FakeTransport;
let stored: StorageUsage;
beforeEach(() => {
  resetUpdateCheckForTests();
  stored = usage({ shipmentLabels: 0, offerImages: 3, orders: 12 });
  fake = signedInFake()
    .on("check_update", () => ({ currentVersion: "1.2.0", latestVersion: "1.2.0", updateAvailable: false, updateRequired: false, releaseNotes: null }))
    .on("get_label_printer_settings", () => ({ printers: [], selected: null, systemDefault: null, printServer: "available" }))
    .on("get_parcel_presets", () => [])
    .on("list_invoice_sellers", () => [])
    .on("get_app_storage_usage", () => stored)
    .on("get_app_storage_auto_cleanup", () => Object.fromEntries(STORAGE_CATEGORIES.map((c) => [c, 0])))
    .on("list_app_backups", () => ({ backups: [], maxBackups: 20, maxBytes: 2147483648 }))
    .on("get_error_reports_enabled", () => true);
});
afterEach(() => {
  cleanup();
  setLanguage("pl");
});

async function openCard() {
  render(
    <MemoryRouter initialEntries={["/ustawienia"]}>
      <SettingsScreen />
    </MemoryRouter>,
  );
  const card = await screen.findByTestId("storage");
  await within(card).findByText("Zdjęcia ofert");
  return card;
}

/** The line of one category. */
const line = (card: HTMLElement, title: string) => within(card).getByText(title).closest("li") as HTMLElement;

describe("Dane aplikacji", () => {
  it("says that its figures count what can be removed, in Polish and English", async () => {
    const card = await openCard();
    expect(within(card).getByText(/^Liczby obejmują tylko to, co można usunąć/)).toBeTruthy();
    expect(within(line(card, "Zdjęcia ofert")).getByText("Do usunięcia: 3 KiB · 3 pliki")).toBeTruthy();
    expect(within(line(card, "Etykiety przesyłek")).getByText("Do usunięcia: 0 B · 0 plików")).toBeTruthy();
    expect(within(line(card, "Zamówienia")).getByText("Do usunięcia: 12 zamówień")).toBeTruthy();

    setLanguage("en");
    await within(card).findByText(/^The figures count only what can be removed/);
    expect(within(line(card, "Offer photos")).getByText("To remove: 3 KiB · 3 files")).toBeTruthy();
  });

  it("after „Usuń wszystko” is confirmed, gives the focus to the category's next control once the category is empty", async () => {
    fake.on("clear_app_storage_category", (args) => {
      expect(args).toEqual({ category: "offerImages" });
      stored = usage({ orders: 12 });
      return stored;
    });
    const card = await openCard();
    const row = line(card, "Zdjęcia ofert");
    fireEvent.click(within(row).getByRole("button", { name: "Usuń wszystko" }));
    const confirm = within(row).getByRole("button", { name: "Usunąć 3 KiB?" });
    confirm.focus();
    fireEvent.click(confirm);
    await within(row).findByText("Do usunięcia: 0 B · 0 plików");
    // The emptied category's delete is disabled: its automatic removal takes the focus.
    await waitFor(() => expect(document.activeElement).toBe(within(row).getByRole("combobox", { name: "Automatyczne usuwanie: Zdjęcia ofert" })));
  });

  it("after a confirmed automatic removal, gives the focus back to its choice", async () => {
    fake.on("set_app_storage_auto_cleanup", () => usage({ orders: 0 }));
    const card = await openCard();
    const choice = within(line(card, "Zamówienia")).getByRole("combobox", { name: "Automatyczne usuwanie: Zamówienia" });
    choice.focus();
    fireEvent.change(choice, { target: { value: "3" } });
    const dialog = await screen.findByRole("dialog", { name: "Włączyć automatyczne usuwanie?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Włącz i usuń" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(choice));
    expect(fake.calls.find((c) => c.cmd === "set_app_storage_auto_cleanup")?.args).toEqual({ category: "orders", age: 3 });
  });

  it("after a confirmed optimisation, gives the focus to the database's folder once nothing is left to reclaim", async () => {
    fake.on("optimize_app_database", () => ({ reclaimedBytes: 8192, usage: usage({}, 0) }));
    const card = await openCard();
    const button = within(card).getByRole("button", { name: "Optymalizuj bazę danych" });
    button.focus();
    fireEvent.click(button);
    const dialog = await screen.findByRole("dialog", { name: "Zoptymalizować bazę danych?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Optymalizuj" }));
    await within(card).findByText(/^Baza zoptymalizowana/);
    const folders = within(card).getAllByRole("button", { name: "Otwórz folder" });
    await waitFor(() => expect(document.activeElement).toBe(folders[folders.length - 1]));
  });
});
