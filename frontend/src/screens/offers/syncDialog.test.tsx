// The offers sync dialog asks each platform for its groups once per opening, also while
// the account list is still arriving.
import "../../i18n";
import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeTransport, flush, signedInFake } from "../../test/fakeTransport";
import { SyncDialog } from "./SyncDialog";

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake();
  fake.on("offers_sync_scopes", ({ platform }) => (platform === "allegro" ? ["active"] : []));
});
afterEach(cleanup);

const scopeCalls = () => fake.calls.filter((c) => c.cmd === "offers_sync_scopes").map((c) => c.args.platform);
const shop = { platform: "allegro", account: "shop" };
const outlet = { platform: "allegro", account: "outlet" };
const erli = { platform: "erli", account: "shop-erli" };

describe("offers sync dialog", () => {
  it("asks each platform once per opening while the accounts arrive, and again on the next opening", async () => {
    const dialog = (open: boolean, accounts: (typeof shop)[]) => <SyncDialog open={open} accounts={accounts} running={false} onClose={() => {}} onStart={() => {}} />;
    const view = render(dialog(true, [shop]));
    await flush();
    view.rerender(dialog(true, [shop, erli]));
    await flush();
    view.rerender(dialog(true, [shop, outlet, erli]));
    await flush();
    expect(scopeCalls()).toEqual(["allegro", "erli"]);

    view.rerender(dialog(false, [shop, outlet, erli]));
    view.rerender(dialog(true, [shop, outlet, erli]));
    await waitFor(() => expect(scopeCalls()).toEqual(["allegro", "erli", "allegro", "erli"]));
  });
});
