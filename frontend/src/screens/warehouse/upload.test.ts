// A file the page sends to the program: the program's answer to a failed upload is the failure
// the screens show, so a full disk is told as such.
import { afterEach, describe, expect, it, vi } from "vitest";
import { i18n } from "../../i18n";
import { errorMessage } from "../../errors/errorTable";
import { uploadFile } from "./api";

const tPl = i18n.getFixedT("pl");

afterEach(() => vi.unstubAllGlobals());

async function failureOf(status: number, answer: string): Promise<unknown> {
  vi.stubGlobal("fetch", vi.fn(async () => new Response(answer, { status })));
  return uploadFile(new Blob(["obraz"])).then(
    () => null,
    (failure: unknown) => failure,
  );
}

describe("an upload the program could not store", () => {
  it.each([
    {
      cause: "a full disk",
      status: 500,
      answer: "err_local_disk_full",
      shown: "Na dysku zabrakło miejsca, więc nie udało się zapisać danych. Zwolnij miejsce na dysku i spróbuj ponownie.",
    },
    { cause: "another failed write", status: 500, answer: "Input/output error", shown: "Input/output error" },
    { cause: "a refusal without a text", status: 413, answer: "", shown: "upload failed (413)" },
    {
      cause: "a file the disk has no room for",
      status: 413,
      answer: "err_local_disk_full",
      shown: "Na dysku zabrakło miejsca, więc nie udało się zapisać danych. Zwolnij miejsce na dysku i spróbuj ponownie.",
    },
  ])("is shown by its cause: $cause", async ({ status, answer, shown }) => {
    expect(errorMessage(tPl, await failureOf(status, answer))).toBe(shown);
  });
});
