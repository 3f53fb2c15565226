// A file the page sends to the program: the program's answer to a failed upload is the failure
// the screens show, so a full disk is told as such; a refusal of the transport, a connection
// broken under the upload and a body the program stopped waiting for are told in the seller's
// words, never as a developer's text; the upload reports how far it is and stops on the word.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "../../i18n";
import { errorMessage } from "../../errors/errorTable";
import { isUploadStopped, type UploadBound } from "../../api/upload";
import { FakeUploadRequest, nextUpload, stubUploads } from "../../test/fakeUpload";
import { uploadFile } from "./api";

const tPl = i18n.getFixedT("pl");

beforeEach(stubUploads);
afterEach(() => vi.unstubAllGlobals());

const settled = (p: Promise<string>) =>
  p.then(
    () => null,
    (failure: unknown) => failure,
  );

async function failureOf(status: number, answer: string): Promise<unknown> {
  const pending = settled(uploadFile(new Blob(["obraz"])));
  (await nextUpload()).answer(status, answer);
  return pending;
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
    {
      cause: "a refusal without a text",
      status: 413,
      answer: "",
      shown: "Program nie przyjął pliku (HTTP 413). Odśwież stronę i wybierz plik ponownie.",
    },
    {
      cause: "a file the disk has no room for",
      status: 413,
      answer: "err_local_disk_full",
      shown: "Na dysku zabrakło miejsca, więc nie udało się zapisać danych. Zwolnij miejsce na dysku i spróbuj ponownie.",
    },
    {
      cause: "a body that stopped coming",
      status: 408,
      answer: "Plik przestał docierać do programu, więc jego przesyłanie przerwano. Wybierz go ponownie.",
      shown: "Plik przestał docierać do programu, więc jego przesyłanie przerwano. Wybierz go ponownie.",
    },
    {
      cause: "a page without a session",
      status: 401,
      answer: "<!doctype html><title>Sesja wygasła</title>",
      shown: "Program nie przyjął pliku (HTTP 401). Odśwież stronę i wybierz plik ponownie.",
    },
    {
      cause: "an answer that is no token",
      status: 200,
      answer: "{}",
      shown: "Program nie przyjął pliku (HTTP 200). Odśwież stronę i wybierz plik ponownie.",
    },
  ])("is shown by its cause: $cause", async ({ status, answer, shown }) => {
    expect(errorMessage(tPl, await failureOf(status, answer))).toBe(shown);
  });

  it("tells a connection broken under the upload in the seller's words", async () => {
    const pending = settled(uploadFile(new Blob(["obraz"])));
    (await nextUpload()).breakOff();
    expect(errorMessage(tPl, await pending)).toBe(
      "Przesyłanie pliku do programu przerwało się. Sprawdź, czy program Vestrano działa, i wybierz plik ponownie.",
    );
  });
});

describe("an upload under way", () => {
  it("names the file by its token and reports how far it is", async () => {
    const seen: Array<[number, number]> = [];
    const file = new Blob(["x".repeat(1000)]);
    const pending = uploadFile(file, { onProgress: (p) => seen.push([p.sent, p.total]) });
    const request = await nextUpload();
    expect([request.method, request.url, request.body]).toEqual(["POST", "/transfer/upload", file]);
    request.progress(400, 1000);
    request.progress(1000, 1000);
    request.answer(200, JSON.stringify({ upload: "ab".repeat(32) }));
    expect(await pending).toBe(`upload:${"ab".repeat(32)}`);
    expect(seen).toEqual([
      [0, 1000],
      [400, 1000],
      [1000, 1000],
    ]);
  });

  it("stops at once on the seller's word, and one stopped before it began is never sent", async () => {
    const stop = new AbortController();
    const pending = settled(uploadFile(new Blob(["obraz"]), { signal: stop.signal }));
    const request = await nextUpload();
    stop.abort();
    expect(request.aborted).toBe(true);
    expect(isUploadStopped(await pending)).toBe(true);

    const sent = FakeUploadRequest.sent.length;
    expect(isUploadStopped(await settled(uploadFile(new Blob(["obraz"]), { signal: stop.signal })))).toBe(true);
    expect(FakeUploadRequest.sent.length).toBe(sent);
  });
});

describe("an upload for a command that takes files of some sizes only", () => {
  const bound: UploadBound = { least: 1, most: 64, refusal: "err_ksef_certificate_file" };
  const ofSize = (size: number) => new Blob(["x".repeat(size)]);

  it.each([
    { size: 0, sent: false },
    { size: 1, sent: true },
    { size: 64, sent: true },
    { size: 65, sent: false },
  ])("of $size bytes is sent: $sent", async ({ size, sent }) => {
    const pending = settled(uploadFile(ofSize(size), { bound }));
    if (sent) {
      const request = await nextUpload();
      expect((request.body as Blob).size).toBe(size);
      request.answer(200, JSON.stringify({ upload: "cd".repeat(32) }));
      expect(await pending).toBeNull();
    } else {
      // The command's own answer, before a byte of the file leaves.
      expect(FakeUploadRequest.sent).toHaveLength(0);
      expect(errorMessage(tPl, await pending)).toBe("Nie udało się odczytać pliku certyfikatu.");
    }
  });
});
