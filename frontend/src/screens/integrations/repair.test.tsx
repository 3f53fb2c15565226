// "Połącz ponownie" names the integration it was pressed on, for a key form and for a browser
// sign-in, also where two accounts share one name; "Odłącz" → "Zatwierdź" gives the focus back.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeTransport } from "../../test/fakeTransport";
import { integrationsTransport, renderIntegrationsScreen as renderScreen } from "../../test/integrationsScreen";
import type { Integration } from "./api";
import { FOLLOW_FAST_FOR_MS, FOLLOW_FAST_MS, FOLLOW_LIMIT_MS, FOLLOW_SLOW_MS } from "./IntegrationsScreen";

let fake: FakeTransport;
let list: Integration[];
beforeEach(() => {
  fake = integrationsTransport(() => list);
  list = [
    { id: 4, platform: "inpost", accountName: "Paczki", status: "CONNECTED", externalAccountId: "org-2" },
    { id: 3, platform: "inpost", accountName: "Paczki", status: "ERROR", externalAccountId: "org-1" },
    { id: 6, platform: "allegro", accountName: "sklep-jan", status: "ERROR", externalAccountId: "4301" },
    { id: 7, platform: "erli", accountName: "sklep-erli", status: "CONNECTED" },
  ];
  fake.on("list_ksef_integrations", () => []);
  fake.on("list_ksef_backups", () => []);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function rowOf(externalAccountId: string): HTMLElement {
  return screen.getByText(externalAccountId).closest("tr")!;
}

/** ERLI chosen in "Dodaj integrację" and its key submitted; the form. */
async function connectErliFromTheAddDialog() {
  renderScreen();
  await screen.findByText("org-1");
  fireEvent.click(screen.getByRole("button", { name: "Dodaj integrację" }));
  const add = await screen.findByRole("dialog", { name: "Dodaj integrację" });
  fireEvent.click(within(add).getByText("ERLI"));
  const form = await screen.findByRole("dialog", { name: "Podłącz ERLI" });
  fireEvent.change(within(form).getByLabelText("Klucz API"), { target: { value: "klucz" } });
  fireEvent.click(within(form).getByRole("button", { name: "Podłącz" }));
  return form;
}

/** "Odłącz" on the row, pressed from the keyboard's focus; the row's button and the dialog. */
async function openDisconnect(externalAccountId: string) {
  renderScreen();
  await screen.findByText(externalAccountId);
  const opener = within(rowOf(externalAccountId)).getByRole("button", { name: "Odłącz" });
  opener.focus();
  fireEvent.click(opener);
  const dialog = await screen.findByRole("dialog", { name: "Odłączyć konto?" });
  return { opener, dialog };
}

/** "Odłącz" on the row, "Odłącz" and "Zatwierdź" in the dialog; the row's button and the dialog. */
async function approveDisconnect(externalAccountId: string) {
  const { opener, dialog } = await openDisconnect(externalAccountId);
  fireEvent.click(within(dialog).getByRole("button", { name: "Odłącz" }));
  fireEvent.click(within(dialog).getByRole("button", { name: "Zatwierdź" }));
  return { opener, dialog };
}

describe("repairing an integration", () => {
  it("sends the pressed integration's id with the key, not another account of the same name", async () => {
    fake.on("connect_inpost", () => ({ ...list[1], id: 9, status: "CONNECTED" }));
    renderScreen();
    await screen.findByText("org-1");
    fireEvent.click(within(rowOf("org-1")).getByRole("button", { name: "Połącz ponownie" }));
    const form = await screen.findByRole("dialog", { name: "Podłącz InPost ShipX" });
    fireEvent.change(within(form).getByLabelText("Klucz API"), { target: { value: " nowy-klucz " } });
    fireEvent.click(within(form).getByRole("button", { name: "Podłącz" }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "connect_inpost")).toHaveLength(1));
    expect(fake.calls.find((c) => c.cmd === "connect_inpost")!.args).toEqual({
      apiKey: "nowy-klucz",
      organizationId: "",
      repairIntegrationId: 3,
    });
  });

  it("sends no id from the add dialog", async () => {
    fake.on("connect_erli", () => ({ id: 10, platform: "erli", accountName: "erli konto", status: "CONNECTED" }));
    await connectErliFromTheAddDialog();
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "connect_erli")).toHaveLength(1));
    expect(fake.calls.find((c) => c.cmd === "connect_erli")!.args).toEqual({ apiKey: "klucz" });
  });

  it("names the pressed integration to the browser sign-in", async () => {
    fake.on("integration_oauth_url", () => "https://allegro.example/auth/oauth/authorize");
    fake.on("plugin:opener|open_url", () => null);
    renderScreen();
    await screen.findByText("4301");
    fireEvent.click(within(rowOf("4301")).getByRole("button", { name: "Połącz ponownie" }));
    await screen.findByText("Dokończ w przeglądarce");
    expect(fake.calls.find((c) => c.cmd === "integration_oauth_url")!.args).toEqual({
      platform: "allegro",
      language: "pl",
      repairIntegrationId: 6,
    });
  });

  it("tells a repair the server could not finish with what it left", async () => {
    fake.fail(
      "connect_inpost",
      'err_integration_repair_incomplete:{"account":"Paczki","left":"both","platform":"inpost"}',
    );
    renderScreen();
    await screen.findByText("org-1");
    fireEvent.click(within(rowOf("org-1")).getByRole("button", { name: "Połącz ponownie" }));
    const form = await screen.findByRole("dialog", { name: "Podłącz InPost ShipX" });
    fireEvent.change(within(form).getByLabelText("Klucz API"), { target: { value: "k" } });
    fireEvent.click(within(form).getByRole("button", { name: "Podłącz" }));
    await within(form).findByText(/Serwer nie odłączył starej integracji konta „Paczki” ani nie wycofał nowej/);
  });

  it("closes the form on a repair not settled yet, tells it on the page and reads the list that settles it", async () => {
    fake.fail("connect_inpost", 'err_integration_repair_unsettled:{"account":"Paczki","platform":"inpost"}');
    renderScreen();
    await screen.findByText("org-1");
    const before = fake.calls.filter((c) => c.cmd === "list_integrations").length;
    fireEvent.click(within(rowOf("org-1")).getByRole("button", { name: "Połącz ponownie" }));
    const form = await screen.findByRole("dialog", { name: "Podłącz InPost ShipX" });
    fireEvent.change(within(form).getByLabelText("Klucz API"), { target: { value: "k" } });
    fireEvent.click(within(form).getByRole("button", { name: "Podłącz" }));
    await screen.findByText(/Naprawa konta „Paczki” nie jest jeszcze rozliczona/, { selector: "[role=alert]" });
    expect(screen.queryByRole("dialog", { name: "Podłącz InPost ShipX" })).toBeNull();
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "list_integrations").length).toBe(before + 1));
  });
});

describe("a repair running elsewhere", () => {
  it("shows the pressed account once, as being repaired, and offers no second repair meanwhile", async () => {
    list = list.map((i) => (i.id === 3 ? { ...i, repairing: true } : i));
    renderScreen();
    await screen.findByText("org-1");
    const row = rowOf("org-1");
    expect(within(row).getByText("Naprawa w toku…")).toBeTruthy();
    // Busy, it keeps the focus and takes no press (see controls/Button.tsx).
    const pressed = within(row).getByRole("button", { name: /Połącz ponownie/ });
    expect(pressed.getAttribute("aria-disabled")).toBe("true");
    expect(pressed.getAttribute("aria-busy")).toBe("true");
    fireEvent.click(pressed);
    expect(screen.queryByRole("dialog")).toBeNull();
    // The other broken account can still be repaired.
    expect((within(rowOf("4301")).getByRole("button", { name: "Połącz ponownie" }) as HTMLButtonElement).disabled).toBe(false);
    expect(within(rowOf("4301")).queryByText("Naprawa w toku…")).toBeNull();
  });

  it.each([
    [
      "a repeat",
      'err_integration_already_connected:{"account":"sklep-erli","left":"both","platform":"erli"}',
      /Konto „sklep-erli” jest już połączone.*odłączy ją przy następnym odświeżeniu listy/,
    ],
    [
      "a repeat withdrawn",
      'err_integration_already_connected:{"account":"sklep-erli","platform":"erli"}',
      /^Konto „sklep-erli” jest już połączone — nie trzeba łączyć go ponownie\.$/,
    ],
  ])("tells %s with whether the vendor still holds the new integration", async (_case, failure, text) => {
    fake.fail("connect_erli", failure);
    const form = await connectErliFromTheAddDialog();
    await within(form).findByText(text);
  });
});

describe("a browser repair that did not repair", () => {
  /** "Połącz ponownie" on the broken Allegro row; the screen asks what became of it by itself. */
  async function pressAndComeBack(state: () => unknown) {
    fake.on("integration_oauth_url", () => "https://allegro.example/auth/oauth/authorize");
    fake.on("plugin:opener|open_url", () => null);
    fake.on("integration_connect_state", () => state());
    renderScreen();
    await screen.findByText("4301");
    fireEvent.click(within(rowOf("4301")).getByRole("button", { name: "Połącz ponownie" }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "integration_connect_state").length).toBeGreaterThan(0));
    // Past its hand-off, the card has nothing more to say.
    await waitFor(() => expect(screen.queryByText("Dokończ w przeglądarce")).toBeNull());
  }
  const alertWith = (text: RegExp) => screen.findByText(text, { selector: "[role=alert] p" });

  it.each([
    [
      "another account's sign-in",
      'err_integration_other_account:{"account":"sklep-jan","connected":"sklep-anna","platform":"allegro"}',
      /należą do konta „sklep-anna”, a nie do „sklep-jan”.*naciśnij „Połącz ponownie”/,
    ],
    ["a sign-in never finished", "err_integration_sign_in_unfinished", /nie zostało dokończone.*naciśnij „Połącz ponownie”/],
  ])("tells %s as refused, with the button that starts it again", async (_case, refusal, text) => {
    await pressAndComeBack(() => ({ repairIntegrationId: 6, refusal }));
    await alertWith(text);
    expect(screen.getByText("Konto nie zostało naprawione")).toBeTruthy();
    const before = fake.calls.filter((c) => c.cmd === "integration_oauth_url").length;
    const alert = screen.getByText("Konto nie zostało naprawione").closest("[role=alert]") as HTMLElement;
    fireEvent.click(within(alert).getByRole("button", { name: "Połącz ponownie" }));
    await waitFor(() => expect(fake.calls.filter((c) => c.cmd === "integration_oauth_url")).toHaveLength(before + 1));
    expect(fake.calls.filter((c) => c.cmd === "integration_oauth_url").at(-1)!.args).toEqual({
      platform: "allegro",
      language: "pl",
      repairIntegrationId: 6,
    });
  });

  it("tells a sign-in still awaited after the seller came back, and nothing before", async () => {
    fake.on("integration_oauth_url", () => "https://allegro.example/auth/oauth/authorize");
    fake.on("plugin:opener|open_url", () => null);
    fake.on("integration_connect_state", () => ({ repairIntegrationId: 6 }));
    renderScreen();
    await screen.findByText("4301");
    fireEvent.click(within(rowOf("4301")).getByRole("button", { name: "Połącz ponownie" }));
    await screen.findByText("Dokończ w przeglądarce");
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "integration_connect_state")).toBe(true));
    expect(screen.queryByText(/nie zostało jeszcze dokończone/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Odśwież listę" }));
    await alertWith(/nie zostało jeszcze dokończone.*„Odśwież listę” albo naciśnij „Połącz ponownie”/);
  });

  it("says nothing more once the repair went through", async () => {
    await pressAndComeBack(() => null);
    expect(screen.queryByText("Konto nie zostało naprawione")).toBeNull();
    expect(screen.queryByText(/nie zostało jeszcze dokończone/)).toBeNull();
  });
});

describe("a sign-in followed by the screen", () => {
  const lists = () => fake.calls.filter((c) => c.cmd === "list_integrations").length;
  const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("shows the row's question without a refresh, drops the hand-off card, and keeps the focus on the row", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    list = [
      { id: 6, platform: "allegro", accountName: "sklep-jan", status: "ERROR" },
      { id: 7, platform: "erli", accountName: "sklep-erli", status: "CONNECTED" },
    ];
    let state: unknown = { repairIntegrationId: 6 };
    fake.on("integration_oauth_url", () => "https://allegro.example/auth/oauth/authorize");
    fake.on("plugin:opener|open_url", () => null);
    fake.on("integration_connect_state", () => state);
    fake.on("answer_integration_sign_in", () => {
      list = [{ id: 9, platform: "allegro", accountName: "sklep-jan", status: "CONNECTED" }, list[1]];
      return null;
    });
    renderScreen();
    await screen.findByText("sklep-jan");
    fireEvent.click(within(document.querySelector('tr[data-integration="allegro:6"]') as HTMLElement).getByRole("button", { name: "Połącz ponownie" }));
    await screen.findByText("Dokończ w przeglądarce");
    const atHandOff = lists();
    // Still signing in: read again at each beat, the card stays.
    await tick(FOLLOW_FAST_MS);
    await waitFor(() => expect(lists()).toBe(atHandOff + 1));
    expect(screen.getByText("Dokończ w przeglądarce")).toBeTruthy();
    // Signed in: the next beat's list brings the question, and the card goes.
    list = [{ ...list[0], signInOffer: 9 }, list[1]];
    state = { repairIntegrationId: 6, questionIntegrationId: 9 };
    await tick(FOLLOW_FAST_MS);
    const group = await screen.findByRole("group", { name: "Przyszła nowa integracja konta „sklep-jan”" });
    await waitFor(() => expect(screen.queryByText("Dokończ w przeglądarce")).toBeNull());
    // Nothing more is read once the question stands.
    const settled = lists();
    await tick(FOLLOW_SLOW_MS * 2);
    expect(lists()).toBe(settled);

    fireEvent.click(within(group).getByRole("button", { name: "Użyj dla tego konta" }));
    await waitFor(() => expect(screen.queryByRole("group", { name: /Przyszła nowa integracja/ })).toBeNull());
    await waitFor(() => expect(document.activeElement?.closest("tr")?.getAttribute("data-integration")).toBe("allegro:9"));
    expect(screen.queryByText("Dokończ w przeglądarce")).toBeNull();
  });

  it("ends a plain sign-in's card once the account is listed, and reads no more past the program's wait", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    fake.on("integration_oauth_url", () => "https://allegro.example/auth/oauth/authorize");
    fake.on("plugin:opener|open_url", () => null);
    renderScreen();
    await screen.findByText("4301");
    fireEvent.click(screen.getByRole("button", { name: "Dodaj integrację" }));
    fireEvent.click(within(await screen.findByRole("dialog", { name: "Dodaj integrację" })).getByText("Allegro"));
    await screen.findByText("Dokończ w przeglądarce");
    await tick(FOLLOW_FAST_MS);
    expect(screen.getByText("Dokończ w przeglądarce")).toBeTruthy();
    list = [...list, { id: 12, platform: "allegro", accountName: "sklep-nowy", status: "CONNECTED" }];
    await tick(FOLLOW_FAST_MS);
    await waitFor(() => expect(screen.queryByText("Dokończ w przeglądarce")).toBeNull());

    // Never signed in: followed at the slower beat after the first minutes, and not past the wait.
    list = list.filter((i) => i.id !== 12);
    fireEvent.click(screen.getByRole("button", { name: "Dodaj integrację" }));
    fireEvent.click(within(await screen.findByRole("dialog", { name: "Dodaj integrację" })).getByText("Allegro"));
    await screen.findByText("Dokończ w przeglądarce");
    const start = lists();
    await tick(FOLLOW_FAST_FOR_MS + FOLLOW_FAST_MS);
    const fast = lists() - start;
    expect(fast).toBeGreaterThanOrEqual(FOLLOW_FAST_FOR_MS / FOLLOW_FAST_MS - 1);
    await tick(FOLLOW_LIMIT_MS);
    const all = lists() - start;
    expect(all - fast).toBeLessThanOrEqual(Math.ceil(FOLLOW_LIMIT_MS / FOLLOW_SLOW_MS));
    const done = lists();
    await tick(FOLLOW_SLOW_MS * 4);
    expect(lists()).toBe(done);
    expect(screen.getByText("Dokończ w przeglądarce")).toBeTruthy();
  });
});

describe("a sign-in that only the seller can tie to the row", () => {
  /** The broken Allegro row without an identity, with the sign-in's new integration 9 on it. */
  beforeEach(() => {
    list = [
      { id: 6, platform: "allegro", accountName: "sklep-jan", status: "ERROR", signInOffer: 9 },
      { id: 7, platform: "erli", accountName: "sklep-erli", status: "CONNECTED" },
    ];
  });
  const offer = () => screen.findByRole("group", { name: "Przyszła nowa integracja konta „sklep-jan”" });

  it.each([
    ["uses it for the row", "Użyj dla tego konta", true],
    ["keeps it as another account", "Zostaw jako osobne konto", false],
  ])("%s, and shows the row without the question after the answer", async (_case, button, useForRow) => {
    fake.on("answer_integration_sign_in", () => {
      list = useForRow
        ? [{ id: 9, platform: "allegro", accountName: "sklep-jan", status: "CONNECTED" }, list[1]]
        : [{ ...list[0], signInOffer: undefined }, { id: 9, platform: "allegro", accountName: "sklep-jan", status: "CONNECTED" }, list[1]];
      return null;
    });
    renderScreen();
    const group = await offer();
    expect(within(group).getByText(/Allegro nie podaje, czy to to samo konto/)).toBeTruthy();
    // Pressing again would only make one more integration: the row offers the answer instead.
    const row = group.closest("tr")!.previousElementSibling as HTMLElement;
    expect(within(row).queryByRole("button", { name: "Połącz ponownie" })).toBeNull();
    fireEvent.click(within(group).getByRole("button", { name: button }));
    await waitFor(() => expect(screen.queryByRole("group", { name: /Przyszła nowa integracja/ })).toBeNull());
    expect(fake.calls.filter((c) => c.cmd === "answer_integration_sign_in").map((c) => c.args)).toEqual([
      { repairIntegrationId: 6, useForRow },
    ]);
    expect(document.querySelectorAll('tr[data-integration^="allegro:"]')).toHaveLength(useForRow ? 1 : 2);
    // The focus stays on the row the answer changed.
    await waitFor(() =>
      expect(document.activeElement?.closest("tr")?.getAttribute("data-integration")).toBe(useForRow ? "allegro:9" : "allegro:6"),
    );
  });

  it("asks which one stays when the pressed integration works again", async () => {
    list = [{ ...list[0], status: "CONNECTED" }, list[1]];
    fake.on("answer_integration_sign_in", () => {
      list = [{ id: 6, platform: "allegro", accountName: "sklep-jan", status: "CONNECTED" }, list[1]];
      return null;
    });
    renderScreen();
    const group = await offer();
    expect(within(group).getByText(/Stara integracja tego konta znów działa/)).toBeTruthy();
    fireEvent.click(within(group).getByRole("button", { name: "Zostaw działającą, odłącz nową" }));
    await waitFor(() => expect(screen.queryByRole("group", { name: /Przyszła nowa integracja/ })).toBeNull());
    expect(fake.calls.filter((c) => c.cmd === "answer_integration_sign_in").map((c) => c.args)).toEqual([
      { repairIntegrationId: 6, useForRow: false },
    ]);
    await waitFor(() => expect(document.activeElement?.closest("tr")?.getAttribute("data-integration")).toBe("allegro:6"));
  });

  it("tells a refused answer on the row and keeps the question", async () => {
    fake.fail("answer_integration_sign_in", 'err_integration_repair_working:{"account":"sklep-jan","platform":"allegro"}');
    renderScreen();
    const group = await offer();
    fireEvent.click(within(group).getByRole("button", { name: "Użyj dla tego konta" }));
    await within(group).findByText(/Integracja „sklep-jan” działa — nie ma czego naprawiać/);
  });

  it("tells a press again while the question waits, in the seller's words", async () => {
    fake.fail("integration_oauth_url", 'err_integration_sign_in_question:{"account":"sklep-jan","platform":"allegro"}');
    list = [{ id: 5, platform: "allegro", accountName: "sklep-jan", status: "ERROR" }, ...list];
    renderScreen();
    await offer();
    const other = document.querySelector('tr[data-integration="allegro:5"]') as HTMLElement;
    fireEvent.click(within(other).getByRole("button", { name: "Połącz ponownie" }));
    await screen.findByText(/Nowa integracja konta „sklep-jan” czeka na Twoją decyzję\. Nic nie zostało wysłane/);
  });
});

describe("disconnecting", () => {
  it("gives the focus to the row in the disconnected one's place, not to the page body", async () => {
    fake.on("disconnect_integration", () => {
      list = list.filter((i) => i.id !== 6);
      return null;
    });
    await approveDisconnect("4301");
    await waitFor(() => expect(screen.queryByText("4301")).toBeNull());
    await waitFor(() => expect(document.activeElement).not.toBe(document.body));
    // Accounts in error come first: the next one down is the working "Paczki".
    expect(document.activeElement!.closest("tr")).toBe(rowOf("org-2"));
  });

  it.each([
    { name: "a marketplace's, on its offers choice", account: "4301", first: () => screen.getByRole("checkbox") },
    { name: "a carrier's, on its way back", account: "org-2", first: () => screen.getByRole("button", { name: "Anuluj" }) },
  ])("takes the focus into the second confirmation: $name", async ({ account, first }) => {
    const { opener, dialog } = await openDisconnect(account);
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    fireEvent.click(within(dialog).getByRole("button", { name: "Odłącz" }));
    await within(dialog).findByText("Czy na pewno?");
    await waitFor(() => expect(document.activeElement).toBe(first()));
    // Back out: the focus goes back to the row's button.
    fireEvent.click(within(dialog).getByRole("button", { name: "Anuluj" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(opener);
  });

  it("keeps the focus inside while the disconnection runs and after it fails", async () => {
    let answer: (() => void) | null = null;
    fake.on("disconnect_integration", () => new Promise<never>((_, reject) => (answer = () => reject("err_server_unavailable"))));
    const { dialog } = await approveDisconnect("org-2");
    await waitFor(() => expect(answer).not.toBeNull());
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    answer!();
    await within(dialog).findByRole("alert");
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    expect(document.activeElement).not.toBe(document.body);
  });

  it("leaves the focus on the opener when its row stays", async () => {
    fake.fail("disconnect_integration", "err_server_unavailable");
    const { opener, dialog } = await approveDisconnect("4301");
    await within(dialog).findByRole("alert");
    fireEvent.click(within(dialog).getByRole("button", { name: "Anuluj" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(opener);
  });
});
