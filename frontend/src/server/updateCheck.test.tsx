// The automatic update checks of the page share one answer; "check now" asks again.
import { act, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { signedInFake } from "../test/fakeTransport";
import { useUpdateCheck } from "./updates";

const STATUS = { currentVersion: "1.2.0", latestVersion: "1.2.0", updateAvailable: false, updateRequired: false, releaseNotes: null };

function Asker(props: { name: string; interval?: number }) {
  const check = useUpdateCheck(props.interval);
  return (
    <button type="button" onClick={() => void check.check()}>
      {props.name}:{check.status?.latestVersion ?? "…"}
    </button>
  );
}

describe("update check", () => {
  it("asks once for the gate and the settings card opened together, and again on demand", async () => {
    const fake = signedInFake().on("check_update", () => STATUS);
    render(
      <>
        <Asker name="gate" interval={21_600_000} />
        <Asker name="card" />
      </>,
    );
    await screen.findByText("gate:1.2.0");
    await screen.findByText("card:1.2.0");
    expect(fake.commandsCalled().filter((c) => c === "check_update")).toHaveLength(1);
    await act(async () => screen.getByText("card:1.2.0").click());
    await waitFor(() => expect(fake.commandsCalled().filter((c) => c === "check_update")).toHaveLength(2));
  });

  it("does not keep a failure: the next asker tries again", async () => {
    const fake = signedInFake().fail("check_update", "err_server_unavailable");
    const first = render(<Asker name="gate" />);
    const checks = () => fake.commandsCalled().filter((c) => c === "check_update");
    await waitFor(() => expect(checks()).toHaveLength(1));
    first.unmount();
    fake.on("check_update", () => STATUS);
    render(<Asker name="card" />);
    await screen.findByText("card:1.2.0");
    expect(checks()).toHaveLength(2);
  });
});
