// The updates card of the settings screen against a fake program: a failed installation
// offers the vendor's download help page.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";
import { VENDOR_DOWNLOAD_HELP } from "../../shell/links";
import { signedInFake } from "../../test/fakeTransport";
import SettingsScreen from "./SettingsScreen";

afterEach(cleanup);

describe("updates card", () => {
  it("links a failed installation to the vendor's help page", async () => {
    const fake = signedInFake()
      .on("check_update", () => ({ currentVersion: "1.2.0", latestVersion: "1.3.0", updateAvailable: true, updateRequired: false, releaseNotes: null }))
      .on("plugin:updater|check", () => ({ rid: 3 }))
      .fail("plugin:updater|download_and_install", "the update package was refused")
      .on("plugin:opener|open_url", () => null);
    render(
      <MemoryRouter>
        <SettingsScreen />
      </MemoryRouter>,
    );
    fireEvent.click(await screen.findByRole("button", { name: "Zainstaluj aktualizację" }));
    const help = await screen.findByRole("button", { name: "Aktualizacja nie powiodła się" });
    expect(help.closest('[role="alert"]')).not.toBeNull();
    fireEvent.click(help);
    await waitFor(() => expect(fake.calls.find((c) => c.cmd === "plugin:opener|open_url")?.args).toEqual({ url: VENDOR_DOWNLOAD_HELP }));
  });
});
