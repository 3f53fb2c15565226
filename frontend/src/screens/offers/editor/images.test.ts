// Offer pictures chosen in the page (no window) travel as uploads: a picture past the largest an
// offer takes is refused by its name before any of the chosen pictures is sent.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { i18n } from "../../../i18n";
import { errorMessage } from "../../../errors/errorTable";
import { signedInFake } from "../../../test/fakeTransport";
import { FakeUploadRequest, pickInChooser, stubUploads } from "../../../test/fakeUpload";
import { chooseImageFiles, OFFER_PHOTO_MAX_BYTES } from "./images";

const tPl = i18n.getFixedT("pl");

beforeEach(() => {
  signedInFake().on("plugin:dialog|available", () => false);
  stubUploads();
});
afterEach(() => {
  document.querySelector('input[type="file"]')?.remove();
  vi.unstubAllGlobals();
});

function picture(name: string, size: number): File {
  const file = new File(["x"], name, { type: "image/jpeg" });
  Object.defineProperty(file, "size", { value: size });
  return file;
}

it("sends pictures of up to the largest size an offer takes", async () => {
  const chosen = chooseImageFiles("Zdjęcia", "Obrazy", null);
  await pickInChooser([picture("a.jpg", OFFER_PHOTO_MAX_BYTES), picture("b.jpg", 1)]);
  await vi.waitFor(() => expect(FakeUploadRequest.sent).toHaveLength(2));
  FakeUploadRequest.sent.forEach((request, i) => request.answer(200, JSON.stringify({ upload: String(i).repeat(64) })));
  expect(await chosen).toEqual([`upload:${"0".repeat(64)}`, `upload:${"1".repeat(64)}`]);
});

it("refuses a picture one byte past it by its name, and sends none of the chosen", async () => {
  const chosen = chooseImageFiles("Zdjęcia", "Obrazy", null).catch((failure: unknown) => failure);
  await pickInChooser([picture("mała.jpg", 10), picture("duża.jpg", OFFER_PHOTO_MAX_BYTES + 1)]);
  expect(errorMessage(tPl, await chosen)).toBe("Zdjęcie duża.jpg jest większe niż 10 MiB");
  expect(FakeUploadRequest.sent).toHaveLength(0);
});
