// Without a window the backup to import travels through the page: its upload shows how far it is,
// and "Przerwij" stops it at once, back to choosing, with nothing checked and nothing to tell.
import "../../../i18n";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { FakeTransport, signedInFake } from "../../../test/fakeTransport";
import { nextUpload, pickInChooser, stubUploads } from "../../../test/fakeUpload";
import { BackupDialog } from "./BackupDialog";
import { SaveQueue } from "./saveQueue";

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
  fake.on("plugin:dialog|available", () => false);
  stubUploads();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

/** Picks `file` in the file chooser the page opens. */
const pick = (file: File) => pickInChooser([file]);

it("shows the upload's progress and stops it on the seller's word", async () => {
  const queue = new SaveQueue({ saveLayout: async () => {}, onFailure: () => {}, reload: async () => {} });
  render(<BackupDialog yards={[]} queue={queue} onClose={() => {}} onImported={() => {}} />);
  fireEvent.click(screen.getByRole("tab", { name: "Import" }));
  fireEvent.click(screen.getByRole("button", { name: "Wybierz plik kopii…" }));
  await pick(new File(["x".repeat(4096)], "magazyn.vestrmagazyn"));
  const request = await nextUpload();
  request.progress(1024, 4096);
  expect(await screen.findByText("Wysyłanie pliku do programu: 1 KiB z 4 KiB")).toBeTruthy();
  expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("25");

  fireEvent.click(screen.getByRole("button", { name: "Przerwij" }));
  expect(request.aborted).toBe(true);
  await waitFor(() => expect(screen.queryByRole("progressbar")).toBeNull());
  expect(screen.queryByRole("alert")).toBeNull();
  expect(screen.getByRole("button", { name: "Wybierz plik kopii…" })).toBeTruthy();
  expect(fake.commandsCalled()).not.toContain("warehouse_backup_cancel");
  expect(fake.commandsCalled()).not.toContain("warehouse_backup_inspect");
});

it("tells a refused upload in the seller's words", async () => {
  const queue = new SaveQueue({ saveLayout: async () => {}, onFailure: () => {}, reload: async () => {} });
  render(<BackupDialog yards={[]} queue={queue} onClose={() => {}} onImported={() => {}} />);
  fireEvent.click(screen.getByRole("tab", { name: "Import" }));
  fireEvent.click(screen.getByRole("button", { name: "Wybierz plik kopii…" }));
  await pick(new File(["kopia"], "magazyn.vestrmagazyn"));
  (await nextUpload()).answer(413, "err_local_disk_full");
  expect((await screen.findByRole("alert")).textContent).toBe(
    "Na dysku zabrakło miejsca, więc nie udało się zapisać danych. Zwolnij miejsce na dysku i spróbuj ponownie.",
  );
  expect(screen.queryByRole("progressbar")).toBeNull();
});

// A chooser dismissed where the browser sends neither a change nor a cancel event.
it("ends a choice that never answered on the seller's word, and lets the seller choose again", async () => {
  const queue = new SaveQueue({ saveLayout: async () => {}, onFailure: () => {}, reload: async () => {} });
  const closed = vi.fn();
  render(<BackupDialog yards={[]} queue={queue} onClose={closed} onImported={() => {}} />);
  fireEvent.click(screen.getByRole("tab", { name: "Import" }));
  fireEvent.click(screen.getByRole("button", { name: "Wybierz plik kopii…" }));
  await waitFor(() => expect(document.querySelector('input[type="file"]')).not.toBeNull());
  expect(await screen.findByText("…")).toBeTruthy();

  fireEvent.click(screen.getByRole("button", { name: "Przerwij" }));
  await waitFor(() => expect(screen.queryByRole("progressbar")).toBeNull());
  expect(document.querySelector('input[type="file"]')).toBeNull();
  expect(screen.queryByRole("alert")).toBeNull();
  expect(fake.commandsCalled()).not.toContain("warehouse_backup_cancel");

  // The next choice is a choice like any other: its file goes up and is checked.
  fireEvent.click(screen.getByRole("button", { name: "Wybierz plik kopii…" }));
  await pick(new File(["kopia"], "magazyn.vestrmagazyn"));
  const request = await nextUpload();
  expect(request.aborted).toBe(false);
});
