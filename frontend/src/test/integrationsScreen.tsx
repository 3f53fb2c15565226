// The integrations screen over a fake transport, signed in, for the screen's tests.
import { render } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import type { Integration } from "../screens/integrations/api";
import IntegrationsScreen from "../screens/integrations/IntegrationsScreen";
import { type FakeTransport, signedInFake } from "./fakeTransport";

/** A new fake transport answering the screen's lists: the server's integrations from `list`. */
export function integrationsTransport(list: () => Integration[]): FakeTransport {
  const fake = signedInFake();
  fake.on("list_connectable_platforms", () => ["allegro", "erli", "inpost_merchant", "inpost", "ksef"]);
  fake.on("list_integrations", list);
  // No browser repair awaited unless a test says otherwise.
  fake.on("integration_connect_state", () => null);
  return fake;
}

export function renderIntegrationsScreen() {
  return render(
    <MemoryRouter>
      <IntegrationsScreen />
    </MemoryRouter>,
  );
}
