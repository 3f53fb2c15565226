// The backup export tells the seller which products' photos the file could not carry.
import "../../../i18n";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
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
