// The label printer card against a fake program: the options, a choice stored at once, a printer
// that is gone, a computer without printers, a load failure and the test page.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { PrinterSettingsLink } from "../../errors/PrinterSettingsLink";
import { signedInFake, type FakeTransport } from "../../test/fakeTransport";
import type { LabelPrinterSettings } from "./api";
import SettingsScreen from "./SettingsScreen";

let fake: FakeTransport;
let stored: LabelPrinterSettings;
beforeEach(() => {
  fake = signedInFake();
  stored = { printers: ["Zebra_ZD421", "biuro-laser"], selected: null, systemDefault: "biuro-laser", printServer: "available" };
  fake
    .on("get_label_printer_settings", () => structuredClone(stored))
    .on("set_label_printer", (args) => {
      stored.selected = args.printer as string | null;
      return null;
    });
});
afterEach(cleanup);

async function openCard() {
  render(
    <MemoryRouter>
      <SettingsScreen />
    </MemoryRouter>,
  );
  const card = await screen.findByTestId("label-printer");
  const select = within(card).getByRole("combobox", { name: "Drukarka etykiet" }) as HTMLSelectElement;
  return { card, select };
}

const optionTexts = (select: HTMLSelectElement) => [...select.options].map((o) => o.textContent);

describe("label printer card", () => {
  it("lists the system default first, then every printer, and stores a choice", async () => {
    const { select } = await openCard();
    await waitFor(() => expect(select.disabled).toBe(false));
    expect(optionTexts(select)).toEqual(["Domyślna drukarka systemu (biuro-laser)", "Zebra_ZD421", "biuro-laser"]);
    fireEvent.change(select, { target: { value: "Zebra_ZD421" } });
    await waitFor(() => expect(fake.calls.find((c) => c.cmd === "set_label_printer")?.args).toEqual({ printer: "Zebra_ZD421" }));
    await waitFor(() => expect(select.value).toBe("Zebra_ZD421"));
    await waitFor(() => expect(fake.commandsCalled().filter((c) => c === "get_label_printer_settings")).toHaveLength(2));
  });

  it("sends null for the system default and keeps a printer that is gone selected as unavailable", async () => {
    stored = { printers: ["Zebra_ZD421"], selected: "Stara_drukarka", systemDefault: null, printServer: "available" };
    const { select } = await openCard();
    await waitFor(() => expect(select.value).toBe("Stara_drukarka"));
    expect(optionTexts(select)).toEqual(["Domyślna drukarka systemu (nie ustawiono)", "Zebra_ZD421", "Stara_drukarka (niedostępna)"]);
    fireEvent.change(select, { target: { value: "" } });
    await waitFor(() => expect(fake.calls.find((c) => c.cmd === "set_label_printer")?.args).toEqual({ printer: null }));
  });

  it("says plainly that there is no printer when the computer has none", async () => {
    stored = { printers: [], selected: null, systemDefault: null, printServer: "available" };
    const { card } = await openCard();
    expect((await within(card).findByTestId("label-printer-none")).textContent).toContain("Nie znaleziono żadnej drukarki");
    expect((within(card).getByRole("button", { name: "Wydruk testowy" }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(card).queryByRole("alert")).toBeNull();
  });

  it("names the print service when it does not answer, keeping the stored choice", async () => {
    stored = { printers: [], selected: "Zebra_ZD421", systemDefault: null, printServer: "unavailable" };
    const { card } = await openCard();
    expect((await within(card).findByTestId("label-printer-none")).textContent).toContain("Usługa drukowania (CUPS) nie odpowiada");
    expect((within(card).getByRole("button", { name: "Wydruk testowy" }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(card).queryByRole("alert")).toBeNull();
  });

  it("shows a load failure in the card, keeps the select disabled and loads again on refresh", async () => {
    fake.fail("get_label_printer_settings", "err_local_database");
    const { card, select } = await openCard();
    expect((await within(card).findByRole("alert")).textContent).not.toBe("");
    expect(select.disabled).toBe(true);
    fake.on("get_label_printer_settings", () => structuredClone(stored));
    fireEvent.click(within(card).getByRole("button", { name: "Odśwież listę" }));
    await waitFor(() => expect(select.disabled).toBe(false));
    expect(within(card).queryByRole("alert")).toBeNull();
    // The other cards are untouched by this card's failure.
    expect(screen.getByTestId("parcel-presets")).toBeTruthy();
  });

  it("reports a sent test page, and a failed one as the error", async () => {
    fake.on("print_label_test_page", () => null);
    const { card, select } = await openCard();
    await waitFor(() => expect(select.disabled).toBe(false));
    fireEvent.click(within(card).getByRole("button", { name: "Wydruk testowy" }));
    expect((await within(card).findByRole("status")).textContent).toBe("Wysłano stronę testową do drukarki");
    fake.fail("print_label_test_page", "err_label_printer_unavailable");
    fireEvent.click(within(card).getByRole("button", { name: "Wydruk testowy" }));
    expect((await within(card).findByRole("alert")).textContent).toBe("Drukarka jest niedostępna.");
    expect(within(card).queryByRole("status")).toBeNull();
  });
});

describe("printing failures lead to the printer card", () => {
  it("links a missing default printer to the card, which takes the focus; other failures get no link", async () => {
    render(
      <MemoryRouter initialEntries={["/zamowienia"]}>
        <Routes>
          <Route
            path="zamowienia"
            element={
              <>
                <PrinterSettingsLink failure="err_label_printer_no_default" />
                <span data-testid="other">
                  <PrinterSettingsLink failure="err_label_print_failed" />
                </span>
              </>
            }
          />
          <Route path="ustawienia" element={<SettingsScreen />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.getByTestId("other").textContent).toBe("");
    fireEvent.click(screen.getByRole("link", { name: "Ustaw drukarkę etykiet w Ustawieniach" }));
    const card = await screen.findByTestId("label-printer");
    const select = within(card).getByRole("combobox", { name: "Drukarka etykiet" });
    await waitFor(() => expect(document.activeElement).toBe(select));
  });
});
