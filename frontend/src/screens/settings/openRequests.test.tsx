// What the settings screen asks the program for when it opens: each card's data once, and the
// update check the update prompt already made not again (one request per need).
import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";
import { UpdateGate } from "../../server/UpdateGate";
import { resetUpdateCheckForTests } from "../../server/updates";
import { flush, signedInFake, type FakeTransport } from "../../test/fakeTransport";
import { FILE_CATEGORIES, STORAGE_CATEGORIES } from "./api";
import SettingsScreen from "./SettingsScreen";

let fake: FakeTransport;
beforeEach(() => {
  resetUpdateCheckForTests();
  fake = signedInFake()
    .on("check_update", () => ({ currentVersion: "1.2.0", latestVersion: "1.2.0", updateAvailable: false, updateRequired: false, releaseNotes: null }))
    .on("get_label_printer_settings", () => ({ printers: ["Zebra_ZD421"], selected: null, systemDefault: null, printServer: "available" }))
    .on("get_parcel_presets", () => [{ id: 1, name: "Mała paczka", isDefault: true, weight: 2.5, length: 30, width: 20, height: 10 }])
    .on("list_invoice_sellers", () => [])
    .on("get_app_storage_usage", () => ({
      categories: FILE_CATEGORIES.map((category) => ({ category, files: 2, bytes: 2048, older: [] })),
      databaseBytes: 4096,
      databaseFreeBytes: 0,
    }))
    .on("get_app_storage_auto_cleanup", () => Object.fromEntries(STORAGE_CATEGORIES.map((c) => [c, 0])))
    .on("list_app_backups", () => ({ backups: [], maxBackups: 20, maxBytes: 2147483648 }))
    .on("get_error_reports_enabled", () => true);
});
afterEach(cleanup);

/** Opens the screen and checks how many times each command was sent once it has settled; a card
 *  that asks later than the texts waited for here is waited for too. */
async function expectOpenedCounts(ui: React.ReactNode, expected: Record<string, number>): Promise<void> {
  render(<MemoryRouter initialEntries={["/ustawienia"]}>{ui}</MemoryRouter>);
  await within(await screen.findByTestId("backup")).findByText("Kopie na serwerze (0/20)");
  await screen.findByText("Mała paczka");
  await flush(10);
  await new Promise((r) => setTimeout(r, 50));
  await waitFor(() => expect(fake.commandCounts()).toEqual(expected));
}

const CARDS = {
  get_label_printer_settings: 1,
  get_parcel_presets: 1,
  list_invoice_sellers: 1,
  get_app_storage_usage: 1,
  get_app_storage_auto_cleanup: 1,
  list_app_backups: 1,
  get_error_reports_enabled: 1,
};

describe("the settings screen when it opens", () => {
  it("asks once for what each card shows", async () => {
    await expectOpenedCounts(<SettingsScreen />, { check_update: 1, ...CARDS });
  });

  it("takes the update check the update prompt made instead of asking again", async () => {
    await expectOpenedCounts(
      <UpdateGate>
        <SettingsScreen />
      </UpdateGate>,
      { check_update: 1, ...CARDS },
    );
  });
});
