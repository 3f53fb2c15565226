import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { resetSessionForTests, signIn, signOut } from "./session";
import { currentScope, keyedFetchCacheSize, useKeyedFetch } from "./useKeyedFetch";

function Probe(props: { input: number | null; fetcher: (n: number) => Promise<string>; token?: number; cache?: string }) {
  const state = useKeyedFetch(props.input, props.fetcher, props.token ?? 0, props.cache);
  return <span data-testid="out">{`${state.value ?? "-"}|${state.error ?? "-"}`}</span>;
}

beforeEach(() => {
  resetSessionForTests();
  signOut("manual");
  signIn(1);
});

describe("keyed fetch", () => {
  it("fetches per input, refetches on the reload token, fetches nothing without input", async () => {
    const calls: number[] = [];
    const fetcher = async (n: number) => {
      calls.push(n);
      return `v${n}#${calls.length}`;
    };
    const view = render(<Probe input={null} fetcher={fetcher} />);
    expect(calls).toEqual([]);
    view.rerender(<Probe input={2} fetcher={fetcher} />);
    expect(await screen.findByText("v2#1|-")).toBeTruthy();
    view.rerender(<Probe input={2} fetcher={fetcher} token={1} />);
    expect(await screen.findByText("v2#2|-")).toBeTruthy();
  });

  it("keeps the failure of the current key", async () => {
    render(<Probe input={3} fetcher={() => Promise.reject("err_local_timeout")} />);
    expect(await screen.findByText("-|err_local_timeout")).toBeTruthy();
  });

  it("serves a cached value at once and forgets the cache when the owner changes", async () => {
    let resolve!: (v: string) => void;
    const first = render(<Probe input={4} fetcher={async () => "cached"} cache="offers" />);
    expect(await screen.findByText("cached|-")).toBeTruthy();
    first.unmount();
    render(<Probe input={4} fetcher={() => new Promise((r) => (resolve = r))} cache="offers" />);
    expect(screen.getByTestId("out").textContent).toBe("cached|-");
    await act(async () => resolve("new"));
    expect(screen.getByTestId("out").textContent).toBe("new|-");
    expect(keyedFetchCacheSize()).toBe(1);
    const scope = currentScope();
    signIn(2);
    expect(keyedFetchCacheSize()).toBe(0);
    expect(currentScope()).not.toBe(scope);
  });

  it("drops a result that arrives after the owner changed and fetches again for the new owner", async () => {
    const resolvers: ((v: string) => void)[] = [];
    render(<Probe input={5} fetcher={() => new Promise((r) => resolvers.push(r))} />);
    act(() => signIn(2));
    expect(resolvers).toHaveLength(2);
    await act(async () => resolvers[0]("late"));
    expect(screen.getByTestId("out").textContent).toBe("-|-");
    await act(async () => resolvers[1]("fresh"));
    expect(screen.getByTestId("out").textContent).toBe("fresh|-");
  });
});
