// Choosing files for the warehouse: the program's own dialogs when it has a window; otherwise the
// page's file chooser, the file uploaded to the program and named to commands by its upload token.
import { dialogsAvailable, pickFile, uploadFile, type FileFilter } from "./api";
import type { UploadOptions } from "../../api/upload";

export interface PickedFile {
  /** What the command is given: a local path or "upload:<token>". */
  path: string;
  /** The file's name as the seller sees it. */
  name: string;
  /** A picture to show for it (a blob address for an upload), or null to show the path through the asset route. */
  preview: string | null;
}

let windowDialogs: Promise<boolean> | null = null;

function hasDialogs(): Promise<boolean> {
  windowDialogs ??= dialogsAvailable().catch(() => false);
  return windowDialogs;
}

/**
 * The page's file chooser. It ends with the seller's file, or null when the chooser is cancelled or
 * `signal` stops it: a browser that sends neither a change nor a cancel event when its chooser is
 * dismissed would otherwise keep the choice open for good.
 */
function choose(accept: string, signal?: AbortSignal): Promise<File | null> {
  return new Promise((resolve) => {
    if (signal?.aborted) {
      resolve(null);
      return;
    }
    const input = document.createElement("input");
    const end = (file: File | null) => {
      signal?.removeEventListener("abort", stopped);
      input.remove();
      resolve(file);
    };
    const stopped = () => end(null);
    input.type = "file";
    input.accept = accept;
    input.style.display = "none";
    input.addEventListener("change", () => end(input.files?.[0] ?? null));
    input.addEventListener("cancel", () => end(null));
    signal?.addEventListener("abort", stopped);
    document.body.appendChild(input);
    input.click();
  });
}

/**
 * One file of the given kinds, or null when the seller cancels; `upload` follows and stops the upload
 * where there is one, and its signal also ends a choice the page's chooser never answered.
 */
export async function chooseFile(title: string, filter: FileFilter, upload: UploadOptions = {}): Promise<PickedFile | null> {
  if (await hasDialogs()) {
    const path = await pickFile(title, [filter]);
    if (!path) return null;
    return { path, name: path.split(/[\\/]/).pop() ?? path, preview: null };
  }
  const file = await choose(filter.extensions.map((e) => `.${e}`).join(","), upload.signal);
  if (!file) return null;
  const path = await uploadFile(file, upload);
  return { path, name: file.name, preview: file.type.startsWith("image/") ? URL.createObjectURL(file) : null };
}

/** The name of a chosen file only, without uploading it. */
export async function chooseFileName(title: string, filter: FileFilter): Promise<string | null> {
  if (await hasDialogs()) {
    const path = await pickFile(title, [filter]);
    return path ? (path.split(/[\\/]/).pop() ?? path) : null;
  }
  const file = await choose(filter.extensions.length ? filter.extensions.map((e) => `.${e}`).join(",") : "");
  return file ? file.name : null;
}

export { hasDialogs };
