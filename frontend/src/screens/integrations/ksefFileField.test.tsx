// KSeF's certificate and key files chosen in the page (no window) travel as uploads: a file the
// connect would refuse by its size (empty, or past what it reads) is refused at its field, in that
// field's words, before a byte of it is sent; one within the size is sent.
import "../../i18n";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { KSEF_CREDENTIAL_FILE_MAX_BYTES, platformEntry } from "../../catalog/platforms";
import { signedInFake } from "../../test/fakeTransport";
import { FakeUploadRequest, nextUpload, pickInChooser, stubUploads } from "../../test/fakeUpload";
import { FileField } from "./KsefDialogs";

beforeEach(() => {
  signedInFake().on("plugin:dialog|available", () => false);
  stubUploads();
});
afterEach(() => {
  cleanup();
  document.querySelector('input[type="file"]')?.remove();
  vi.unstubAllGlobals();
});

function credentialFile(size: number): File {
  const file = new File(["-----BEGIN CERTIFICATE-----"], "plik.pem");
  Object.defineProperty(file, "size", { value: size });
  return file;
}

async function pickIn(fieldName: string, file: File) {
  const field = platformEntry("ksef").fields.find((f) => f.name === fieldName)!;
  const changed = vi.fn();
  render(<FileField label="Plik" extensions={field.file!} bound={field.fileBound} value="" shownName={null} onChange={changed} />);
  fireEvent.click(screen.getByRole("button"));
  await pickInChooser([file]);
  return changed;
}

it.each([
  { field: "certificateFile", size: 0, shown: "Nie udało się odczytać pliku certyfikatu." },
  { field: "certificateFile", size: KSEF_CREDENTIAL_FILE_MAX_BYTES + 1, shown: "Nie udało się odczytać pliku certyfikatu." },
  { field: "privateKeyFile", size: KSEF_CREDENTIAL_FILE_MAX_BYTES + 1, shown: "Nie udało się odczytać pliku klucza prywatnego." },
  {
    field: "offlineCertificateFile",
    size: KSEF_CREDENTIAL_FILE_MAX_BYTES + 1,
    shown: "Nie udało się odczytać pliku certyfikatu offline.",
  },
  { field: "offlinePrivateKeyFile", size: 0, shown: "Nie udało się odczytać pliku klucza offline." },
])("refuses a $field of $size bytes at the field, unsent", async ({ field, size, shown }) => {
  const changed = await pickIn(field, credentialFile(size));
  expect((await screen.findByRole("alert")).textContent).toBe(shown);
  expect(FakeUploadRequest.sent).toHaveLength(0);
  expect(changed).not.toHaveBeenCalled();
});

it("sends a file of exactly the size the connect reads", async () => {
  const changed = await pickIn("privateKeyFile", credentialFile(KSEF_CREDENTIAL_FILE_MAX_BYTES));
  (await nextUpload()).answer(200, JSON.stringify({ upload: "ef".repeat(32) }));
  await waitFor(() => expect(changed).toHaveBeenCalledWith(`upload:${"ef".repeat(32)}`, "plik.pem"));
  expect(screen.queryByRole("alert")).toBeNull();
});
