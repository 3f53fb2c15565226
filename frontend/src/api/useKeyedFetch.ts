// A small cached fetch for screens: the result of `fetcher(input)`, scoped to the signed-in owner.
import { useEffect, useState } from "react";
import { onOwnerChange } from "./operationEvents";
import { getOwnerId, useOwnerId } from "./session";

const CACHE_LIMIT = 100;
let generation = 0;
const cache = new Map<string, unknown>();

onOwnerChange(() => {
  generation++;
  cache.clear();
});

export function currentScope(): string {
  const owner = getOwnerId();
  return `${owner === null ? "anonymous" : owner}:${generation}`;
}

function remember(key: string, value: unknown): void {
  cache.delete(key);
  cache.set(key, value);
  while (cache.size > CACHE_LIMIT) cache.delete(cache.keys().next().value as string);
}

export function keyedFetchCacheSize(): number {
  return cache.size;
}

export interface KeyedFetchState<T> {
  scope: string;
  value: T | undefined;
  error: unknown;
}

export function useKeyedFetch<I, T>(
  input: I | null | undefined,
  fetcher: (input: I) => Promise<T>,
  reloadToken = 0,
  cacheName?: string,
): KeyedFetchState<T> {
  useOwnerId(); // re-render when the owner changes, so the scope moves on
  const scope = currentScope();
  const requestKey = input === null || input === undefined ? null : JSON.stringify([scope, cacheName ?? null, input]);
  const [result, setResult] = useState<{ key: string; value?: T; error?: unknown; done: boolean } | null>(null);

  useEffect(() => {
    if (requestKey === null || input === null || input === undefined) return;
    if (scope !== currentScope()) return;
    let superseded = false;
    fetcher(input).then(
      (value) => {
        if (superseded || scope !== currentScope()) return;
        if (cacheName) remember(`${cacheName}\u0000${requestKey}`, value);
        setResult({ key: requestKey, value, done: true });
      },
      (error: unknown) => {
        if (superseded || scope !== currentScope()) return;
        setResult({ key: requestKey, error, done: true });
      },
    );
    return () => {
      superseded = true;
    };
    // The fetcher is taken as of the key's change; a new function alone does not refetch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [requestKey, reloadToken]);

  if (requestKey === null) return { scope, value: undefined, error: undefined };
  const fresh = result && result.key === requestKey ? result : null;
  let value = fresh?.value;
  if (value === undefined && !fresh && cacheName) value = cache.get(`${cacheName}\u0000${requestKey}`) as T | undefined;
  return { scope, value, error: fresh?.error };
}
