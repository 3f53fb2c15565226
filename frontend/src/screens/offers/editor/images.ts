// Choosing image files for an offer: the program's own dialog (several files, optionally opened in
// a folder) when it has a window; otherwise the page's chooser with the files uploaded to the program.
import { pluginCall } from "../../../transport/transport";
import { dialogsAvailable, uploadFile } from "../../warehouse/api";

export const IMAGE_EXTENSIONS = ["jpg", "jpeg", "png", "webp"];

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
  return Promise.all(files.map((f) => uploadFile(f)));
}
