// The integrations screen over a fake transport, signed in, for the screen's tests.
import { render } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { resetSessionForTests, signIn } from "../api/session";
import type { Integration } from "../screens/integrations/api";
import IntegrationsScreen from "../screens/integrations/IntegrationsScreen";
import { setTransport } from "../transport/transport";
import { FakeTransport } from "./fakeTransport";

/** A new fake transport answering the screen's lists: the server's integrations from `list`. */
export function integrationsTransport(list: () => Integration[]): FakeTransport {
  sessionStorage.clear();
  localStorage.clear();
  const fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  signIn(1);
  fake.on("list_connectable_platforms", () => ["allegro", "erli", "inpost_merchant", "inpost", "ksef"]);
  fake.on("list_integrations", list);
  return fake;
}

export function renderIntegrationsScreen() {
  return render(
    <MemoryRouter>
      <IntegrationsScreen />
    </MemoryRouter>,
  );
}
