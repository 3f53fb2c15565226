// Choosing image files for an offer: the program's own dialog (several files, optionally opened in
// a folder) when it has a window; otherwise the page's chooser with the files uploaded to the program.
import { pluginCall } from "../../../transport/transport";
import { uploadRefusal, type UploadBound } from "../../../api/upload";
import { dialogsAvailable, uploadFile } from "../../warehouse/api";

export const IMAGE_EXTENSIONS = ["jpg", "jpeg", "png", "webp"];

/**
 * The largest picture an offer takes, in bytes (kOfferImageMaxBytes in
 * orchestrators/offers/offer_image_upload.hpp): a larger one is refused with "err_offer_photo_too_large".
 */
export const OFFER_PHOTO_MAX_BYTES = 10 * 1024 * 1024;

const photoBound = (file: File): UploadBound => ({
  most: OFFER_PHOTO_MAX_BYTES,
  refusal: `err_offer_photo_too_large:${JSON.stringify({ photo: file.name })}`,
});

function choosePageFiles(): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.accept = IMAGE_EXTENSIONS.map((e) => `.${e}`).join(",");
    input.style.display = "none";
    const done = (files: File[]) => {
      resolve(files);
      input.remove();
    };
    input.addEventListener("change", () => done([...(input.files ?? [])]));
    input.addEventListener("cancel", () => done([]));
    document.body.appendChild(input);
    input.click();
  });
}

/** Paths of the chosen image files (none when the seller cancels). */
export async function chooseImageFiles(title: string, filterName: string, directory: string | null): Promise<string[]> {
  const windowDialogs = await dialogsAvailable().catch(() => false);
  if (windowDialogs) {
    const picked = await pluginCall<string[] | null>("dialog", "open", {
      title,
      multiple: true,
      filters: [{ name: filterName, extensions: IMAGE_EXTENSIONS }],
      ...(directory ? { defaultPath: directory } : {}),
    });
    return picked ?? [];
  }
  const files = await choosePageFiles();
  // Every picture is within the bound before the first is sent: a refusal uploads none of them.
  for (const file of files) {
    const refused = uploadRefusal(file, photoBound(file));
    if (refused) throw refused;
  }
  return Promise.all(files.map((f) => uploadFile(f, { bound: photoBound(f) })));
}
