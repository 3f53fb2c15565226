// The restore parts of the settings screen against a fake program: a file checked by the
// native side, a server backup, the confirmation, the restart, and a failure that ends the
// overlay.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";
import { resetSessionForTests, signIn } from "../../api/session";
import { FakeTransport, flush } from "../../test/fakeTransport";
import { followHandover } from "../../shell/restart";
import { setTransport } from "../../transport/transport";
import type { BackupFileInfo, ServerBackups } from "./api";
import SettingsScreen from "./SettingsScreen";

const LIST: ServerBackups = {
  backups: [{ id: "0b5e7a1c-0000-4000-8000-000000000001", name: "Przed zmianami", fileName: "vestrano-backup.zip", size: 2048, createdAt: "2026-12-01T10:00:00Z" }],
  maxBackups: 20,
  maxBytes: 2147483648,
};
const FILE: BackupFileInfo = { path: "/home/jan/kopie/kopia.zip", createdAt: "2026-11-30T08:00:00+00:00", size: 4096, appVersion: "1.2.21" };

let fake: FakeTransport;
beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  fake = new FakeTransport().on("list_app_backups", () => LIST).on("plugin:process|restart", () => null);
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
});
afterEach(cleanup);

async function openImport() {
  render(
    <MemoryRouter>
      <SettingsScreen />
    </MemoryRouter>,
  );
  const card = await screen.findByTestId("backup");
  await within(card).findByText("Kopie na serwerze (1/20)");
  fireEvent.click(within(card).getByRole("button", { name: "Importuj dane" }));
  return screen.getByRole("dialog", { name: "Importuj dane" });
}

describe("restoring a backup", () => {
  it("restores a checked file after the confirmation and restarts", async () => {
    fake.on("inspect_app_backup_file", () => FILE).on("restore_app_backup_file", () => null);
    const source = await openImport();
    fireEvent.click(within(source).getByTestId("restore-source-file"));
    const confirm = await screen.findByRole("dialog", { name: "Przywrócić kopię zapasową?" });
    expect(within(confirm).getByText("kopia.zip · 4 KiB · Vestrano 1.2.21")).toBeTruthy();
    fireEvent.click(within(confirm).getByRole("button", { name: "Przywróć i uruchom ponownie" }));
    await waitFor(() => expect(fake.commandsCalled()).toContain("plugin:process|restart"));
    expect(fake.calls.find((c) => c.cmd === "restore_app_backup_file")?.args).toEqual({ path: FILE.path });
    expect(screen.getByRole("status").textContent).toContain("Sprawdzam i przygotowuję kopię");
  });

  it("the tab follows the restarted program through the launch address handed over before the restart", async () => {
    const launch = `/?launch=${"ab".repeat(32)}`;
    fake.on("inspect_app_backup_file", () => FILE).on("restore_app_backup_file", () => null).on("plugin:process|prepare_restart", () => ({ launch }));
    const source = await openImport();
    fireEvent.click(within(source).getByTestId("restore-source-file"));
    const confirm = await screen.findByRole("dialog", { name: "Przywrócić kopię zapasową?" });
    fireEvent.click(within(confirm).getByRole("button", { name: "Przywróć i uruchom ponownie" }));
    await waitFor(() => expect(fake.commandsCalled()).toContain("plugin:process|restart"));
    expect(fake.commandsCalled().indexOf("plugin:process|prepare_restart")).toBeLessThan(fake.commandsCalled().indexOf("plugin:process|restart"));
    const opened: string[] = [];
    expect(followHandover((url) => opened.push(url))).toBe(true);
    expect(followHandover((url) => opened.push(url))).toBe(false); // used once
    expect(opened).toEqual([launch]);
  });

  it("keeps the dialog open when the file dialog is closed and shows a refused file in it", async () => {
    let answer: BackupFileInfo | null = null;
    fake.on("inspect_app_backup_file", () => {
      if (answer === null) {
        answer = FILE;
        return null;
      }
      throw "err_backup_invalid";
    });
    const source = await openImport();
    fireEvent.click(within(source).getByTestId("restore-source-file"));
    await act(flush);
    expect(screen.getByRole("dialog", { name: "Importuj dane" })).toBeTruthy();
    fireEvent.click(within(source).getByTestId("restore-source-file"));
    expect(await within(source).findByText("To nie jest prawidłowa kopia zapasowa Vestrano.")).toBeTruthy();
    expect(fake.commandsCalled()).not.toContain("plugin:process|restart");
  });

  it("without a window uploads the picked file, restores it by its token and shows it by its own name", async () => {
    const token = "ab".repeat(32);
    fake
      .on("plugin:dialog|available", () => false)
      .on("inspect_app_backup_file", () => ({ ...FILE, path: `upload:${token}` }))
      .on("restore_app_backup_file", () => null);
    const fetched = vi.fn(async (_url: string, init: RequestInit) => {
      expect(init.method).toBe("POST");
      return new Response(JSON.stringify({ upload: token }), { status: 200 });
    });
    vi.stubGlobal("fetch", fetched);
    try {
      const source = await openImport();
      await act(flush);
      const input = within(source).getByTestId("restore-file-input") as HTMLInputElement;
      fireEvent.change(input, { target: { files: [new File(["PK"], "moja-kopia.zip", { type: "application/zip" })] } });
      const confirm = await screen.findByRole("dialog", { name: "Przywrócić kopię zapasową?" });
      expect(within(confirm).getByText("moja-kopia.zip · 4 KiB · Vestrano 1.2.21")).toBeTruthy();
      expect(fetched.mock.calls[0][0]).toBe("/transfer/upload");
      expect(fake.calls.find((c) => c.cmd === "inspect_app_backup_file")?.args).toEqual({ upload: token });
      fireEvent.click(within(confirm).getByRole("button", { name: "Przywróć i uruchom ponownie" }));
      await waitFor(() => expect(fake.commandsCalled()).toContain("plugin:process|restart"));
      expect(fake.calls.find((c) => c.cmd === "restore_app_backup_file")?.args).toEqual({ path: `upload:${token}` });
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    { cause: "a file the disk has no room for", status: 413, answer: "err_local_disk_full", shown: "Na dysku brakuje miejsca na ten plik. Zwolnij miejsce i spróbuj ponownie." },
    {
      cause: "a full disk",
      status: 500,
      answer: "err_local_disk_full",
      shown: "Na dysku zabrakło miejsca, więc nie udało się zapisać danych. Zwolnij miejsce na dysku i spróbuj ponownie.",
    },
    {
      cause: "another failed write",
      status: 500,
      answer: "Input/output error",
      shown: "Nie udało się przesłać pliku do programu (HTTP 500: Input/output error).",
    },
  ])("without a window a refused upload names its cause: $cause", async ({ status, answer, shown }) => {
    fake.on("plugin:dialog|available", () => false);
    vi.stubGlobal("fetch", vi.fn(async () => new Response(answer, { status })));
    try {
      const source = await openImport();
      await act(flush);
      fireEvent.change(within(source).getByTestId("restore-file-input"), {
        target: { files: [new File(["PK"], "duza.zip")] },
      });
      expect(await within(source).findByText(shown)).toBeTruthy();
      expect(fake.commandsCalled()).not.toContain("inspect_app_backup_file");
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("restores a server backup, and a failure removes the overlay and shows the error", async () => {
    fake.fail("restore_app_backup", "err_backup_damaged");
    const source = await openImport();
    fireEvent.click(within(source).getByTestId("restore-source-cloud"));
    fireEvent.click(await within(source).findByRole("button", { name: "Przywróć" }));
    const confirm = await screen.findByRole("dialog", { name: "Przywrócić kopię zapasową?" });
    fireEvent.click(within(confirm).getByRole("button", { name: "Przywróć i uruchom ponownie" }));
    expect(await within(screen.getByTestId("backup")).findByText("Kopia zapasowa jest uszkodzona.")).toBeTruthy();
    expect(fake.calls.find((c) => c.cmd === "restore_app_backup")?.args).toEqual({ id: LIST.backups[0].id });
    expect(screen.queryByRole("status")).toBeNull();
    expect(fake.commandsCalled()).not.toContain("plugin:process|restart");
  });
});
