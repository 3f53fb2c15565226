// KSeF on the integrations screen: its accounts listed beside the server's, its connect arguments,
// the backup password rules, the backup dialog after connecting and its own disconnect command.
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { platformEntry } from "../../catalog/platforms";
import type { FakeTransport } from "../../test/fakeTransport";
import { integrationsTransport, renderIntegrationsScreen } from "../../test/integrationsScreen";
import { backupPasswordCheck, backupStateOf, connectArguments, restorableNips } from "./integrations";

describe("KSeF integration rules", () => {
  it("sends the chosen files under the connect command's argument names", () => {
    const entry = platformEntry("ksef");
    const args = connectArguments(entry.connect.args, entry.fields, {
      nip: " 5252248481 ",
      certificateFile: "/k/cert.crt",
      privateKeyFile: "upload:abc",
      keyPassword: "tajne",
    });
    expect(args).toEqual({
      nip: "5252248481",
      certificatePath: "/k/cert.crt",
      privateKeyPath: "upload:abc",
      keyPassword: "tajne",
      offlineCertificatePath: "",
      offlinePrivateKeyPath: "",
      offlineKeyPassword: "",
    });
  });

  it.each([
    ["", "", { tooShort: false, mismatch: false, canSave: false }],
    ["a".repeat(11), "a".repeat(11), { tooShort: true, mismatch: false, canSave: false }],
    ["a".repeat(12), "b".repeat(12), { tooShort: false, mismatch: true, canSave: false }],
    ["a".repeat(12), "", { tooShort: false, mismatch: false, canSave: false }],
    ["a".repeat(12), "a".repeat(12), { tooShort: false, mismatch: false, canSave: true }],
  ])("backup password %j / %j", (password, repeat, expected) => {
    expect(backupPasswordCheck(password, repeat)).toEqual(expected);
  });

  it("looks a backup up by the KSeF account id only", () => {
    const backups = [
      { nip: "1", accountId: 3, state: "OUTDATED" as const, updatedAt: null },
      { nip: "2", accountId: null, state: "AVAILABLE" as const, updatedAt: null },
    ];
    expect(backupStateOf(backups, { platform: "ksef", id: 3 })).toBe("OUTDATED");
    expect(backupStateOf(backups, { platform: "allegro", id: 3 })).toBeNull();
    expect(backupStateOf(backups, { platform: "ksef", id: 9 })).toBeNull();
    expect(restorableNips(backups)).toEqual(["2"]);
  });
});

let fake: FakeTransport;
beforeEach(() => {
  fake = integrationsTransport(() => [{ id: 1, platform: "allegro", accountName: "sklep-jan", status: "CONNECTED" }]);
});
afterEach(cleanup);
const renderScreen = renderIntegrationsScreen;

describe("integrations screen with KSeF", () => {
  it("lists KSeF accounts with the backup warning and disconnects them through the KSeF command", async () => {
    fake.on("list_ksef_integrations", () => [{ id: 7, platform: "ksef", accountName: "5252248481", status: "CONNECTED", externalAccountId: null }]);
    fake.on("list_ksef_backups", () => [{ nip: "5252248481", accountId: 7, state: "MISSING", updatedAt: null }]);
    fake.on("disconnect_ksef", () => null);
    renderScreen();
    await screen.findByText("5252248481");
    expect(screen.getByText("sklep-jan")).toBeTruthy();
    expect(await screen.findByRole("button", { name: /Brak kopii certyfikatu KSeF/ })).toBeTruthy();
    const row = screen.getByText("5252248481").closest("tr")!;
    fireEvent.click(within(row).getByRole("button", { name: "Odłącz" }));
    const dialog = await screen.findByRole("dialog", { name: "Odłączyć konto?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Odłącz" }));
    expect(within(dialog).queryByText(/Usuń też oferty/)).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Zatwierdź" }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "disconnect_ksef").map((c) => c.args)).toEqual([{ id: 7 }]));
    expect(fake.calls.some((c) => c.cmd === "disconnect_integration")).toBe(false);
  });

  it.each([
    ["MISSING", true],
    ["CURRENT", false],
  ] as const)("after connecting KSeF with a backup %s the backup dialog opens: %s", async (state, opens) => {
    let connected = false;
    fake.on("list_ksef_integrations", () => (connected ? [{ id: 8, platform: "ksef", accountName: "5252248481", status: "CONNECTED" }] : []));
    fake.on("list_ksef_backups", () => (connected ? [{ nip: "5252248481", accountId: 8, state, updatedAt: null }] : []));
    fake.on("connect_ksef", () => {
      connected = true;
      return { id: 8, platform: "ksef", accountName: "5252248481", status: "CONNECTED", externalAccountId: null };
    });
    fake.on("plugin:dialog|available", () => true);
    let picks = 0;
    fake.on("plugin:dialog|open", () => (++picks === 1 ? "/home/jan/ksef.crt" : "/home/jan/ksef.key"));
    renderScreen();
    await screen.findByText("sklep-jan");
    fireEvent.click(screen.getByRole("button", { name: "Dodaj integrację" }));
    const add = await screen.findByRole("dialog", { name: "Dodaj integrację" });
    fireEvent.click(within(add).getByText("KSeF"));
    const form = await screen.findByRole("dialog", { name: "Podłącz KSeF" });
    fireEvent.change(within(form).getByRole("textbox", { name: "NIP" }), { target: { value: "5252248481" } });
    const [certificate, key] = within(form).getAllByRole("button", { name: "Wybierz plik…" });
    fireEvent.click(certificate);
    await within(form).findByRole("button", { name: "ksef.crt" });
    fireEvent.click(key);
    await within(form).findByRole("button", { name: "ksef.key" });
    fireEvent.click(within(form).getByRole("button", { name: "Podłącz" }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "connect_ksef")).toHaveLength(1));
    expect(fake.calls.find((c) => c.cmd === "connect_ksef")!.args).toMatchObject({
      nip: "5252248481",
      certificatePath: "/home/jan/ksef.crt",
      privateKeyPath: "/home/jan/ksef.key",
    });
    await screen.findByText("5252248481");
    if (opens) {
      const backup = await screen.findByRole("dialog", { name: "Kopia certyfikatu KSeF w Vestrano" });
      // "Nie teraz" leaves the focus on the new account's row, not on the page body.
      fireEvent.click(within(backup).getByRole("button", { name: "Nie teraz" }));
      await waitFor(() => expect(screen.queryByRole("dialog", { name: "Kopia certyfikatu KSeF w Vestrano" })).toBeNull());
      const row = screen.getByText("5252248481").closest("tr")!;
      await waitFor(() => expect(row.contains(document.activeElement)).toBe(true));
    } else {
      await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "list_ksef_backups").length).toBeGreaterThanOrEqual(3));
      expect(screen.queryByRole("dialog", { name: "Kopia certyfikatu KSeF w Vestrano" })).toBeNull();
    }
  });
});
