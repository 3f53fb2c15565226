// The parcel presets card against a fake program: a preset opened for editing shows its measures
// as the list beside it writes them, and saved unchanged it sends the numbers it was given.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";
import { signedInFake, type FakeTransport } from "../../test/fakeTransport";
import SettingsScreen from "./SettingsScreen";

const preset = { id: 1, name: "Mała paczka", isDefault: true, weight: 2.5, length: 30, width: 20.5, height: 10 };

let fake: FakeTransport;
beforeEach(() => {
  fake = signedInFake()
    .on("get_parcel_presets", () => [preset])
    .on("save_parcel_preset", (args) => args.preset);
});
afterEach(cleanup);

describe("parcel presets card", () => {
  it("edits a preset in the Polish decimal form and saves its measures unchanged", async () => {
    render(
      <MemoryRouter>
        <SettingsScreen />
      </MemoryRouter>,
    );
    const card = await screen.findByTestId("parcel-presets");
    expect(within(card).getByText("30 × 20,5 × 10 cm · 2,5 kg")).toBeTruthy();
    fireEvent.click(within(card).getByRole("button", { name: /Mała paczka/ }));
    const dialog = await screen.findByRole("dialog", { name: "Edycja szablonu paczki" });
    const value = (label: string) => (within(dialog).getByRole("textbox", { name: label }) as HTMLInputElement).value;
    expect([value("Długość (cm)"), value("Szerokość (cm)"), value("Wysokość (cm)"), value("Waga (kg)")]).toEqual(["30", "20,5", "10", "2,5"]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Zapisz" }));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "save_parcel_preset")).toBe(true));
    expect(fake.calls.find((c) => c.cmd === "save_parcel_preset")!.args.preset).toEqual(preset);
  });
});
