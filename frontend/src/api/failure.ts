// Decoders of a command's failure value: normally one text (an error code, an error code
// followed by ":" and a JSON detail, or a plain text), rarely an error object or another value.

const CODED = /^(err_[a-z0-9_]+):([\s\S]*)$/;

export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  try {
    return String(failure);
  } catch {
    return "";
  }
}

export function errorCodeOf(failure: unknown): string {
  const text = failureText(failure);
  const m = CODED.exec(text);
  return m ? m[1] : text;
}

export function errorDetailOf(failure: unknown): string | undefined {
  const m = CODED.exec(failureText(failure));
  return m ? m[2] : undefined;
}

export function errorDetailObject(failure: unknown): Record<string, unknown> | undefined {
  const detail = errorDetailOf(failure);
  if (detail === undefined) return undefined;
  try {
    const value: unknown = JSON.parse(detail);
    if (value !== null && typeof value === "object" && !Array.isArray(value)) return value as Record<string, unknown>;
  } catch {
    /* malformed detail */
  }
  return undefined;
}
