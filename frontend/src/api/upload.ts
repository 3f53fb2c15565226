// A file the page sends to the program ("/transfer/upload"), where the program has no window and so
// no file dialogs: the name commands know it by, how far it is, a way to stop it, and every failure
// in a form the error table tells the seller in their language.

/** How far an upload is: bytes sent of the file's size. */
export interface UploadProgress {
  sent: number;
  total: number;
}

/**
 * The sizes of a file that the command it is uploaded for takes (bytes, both ends taken) and the
 * command's own answer to any other size. The command checks the size before it reads a file the
 * program's dialog gave, but an upload is sent and written whole before any command sees it: a
 * file outside these sizes is refused here, before a byte of it leaves, with that same answer.
 */
export interface UploadBound {
  least?: number;
  most: number;
  refusal: string;
}

export interface UploadOptions {
  /** Told as the body goes out. */
  onProgress?: (progress: UploadProgress) => void;
  /** Stops the upload; the promise then rejects with an "AbortError". */
  signal?: AbortSignal;
  /** The sizes the command takes; a file of another size is never sent. */
  bound?: UploadBound;
}

/** The refusal of a file outside `bound`, or null when its size is one the command takes. */
export function uploadRefusal(file: Blob, bound: UploadBound | undefined): Error | null {
  if (!bound) return null;
  return file.size < (bound.least ?? 0) || file.size > bound.most ? new Error(bound.refusal) : null;
}

/** An upload the program refused for a reason of its transport (no session, a foreign page), by its HTTP status. */
export class UploadRefused extends Error {
  constructor(readonly status: number) {
    super(`upload refused (${status})`);
    this.name = "UploadRefused";
  }
}

/** The connection broke under an upload, before any answer (the program closed, say). */
export class UploadBroken extends Error {
  constructor() {
    super("upload broken");
    this.name = "UploadBroken";
  }
}

/** Statuses whose answer is the program's word for the seller: an error code or a Polish text. */
const TOLD_STATUSES = new Set([408, 410, 413, 500]);

/** The failure an upload's answer stands for. */
export function uploadAnswerFailure(status: number, answer: string): Error {
  if (TOLD_STATUSES.has(status) && answer.trim() !== "") return new Error(answer.trim());
  return new UploadRefused(status);
}

/** Whether a failure is the seller's own stop of an upload. */
export function isUploadStopped(failure: unknown): boolean {
  return failure instanceof DOMException && failure.name === "AbortError";
}

/** Sends a file to the program; answers the name commands know it by ("upload:<token>"). */
export function uploadFile(file: Blob, options: UploadOptions = {}): Promise<string> {
  return new Promise((resolve, reject) => {
    const { onProgress, signal, bound } = options;
    if (signal?.aborted) {
      reject(new DOMException("upload stopped", "AbortError"));
      return;
    }
    const refused = uploadRefusal(file, bound);
    if (refused) {
      reject(refused);
      return;
    }
    const request = new XMLHttpRequest();
    const stop = () => request.abort();
    const settle = (done: () => void) => {
      signal?.removeEventListener("abort", stop);
      done();
    };
    request.open("POST", "/transfer/upload");
    request.setRequestHeader("Content-Type", "application/octet-stream");
    request.upload.onprogress = (e) => onProgress?.({ sent: e.loaded, total: e.lengthComputable ? e.total : file.size });
    request.onload = () =>
      settle(() => {
        const text = typeof request.responseText === "string" ? request.responseText : "";
        if (request.status !== 200) {
          reject(uploadAnswerFailure(request.status, text));
          return;
        }
        try {
          const parsed = JSON.parse(text) as { upload?: unknown };
          if (typeof parsed.upload === "string") {
            resolve(`upload:${parsed.upload}`);
            return;
          }
        } catch {
          /* not the program's answer */
        }
        reject(new UploadRefused(request.status));
      });
    request.onerror = () => settle(() => reject(new UploadBroken()));
    request.ontimeout = request.onerror;
    request.onabort = () => settle(() => reject(new DOMException("upload stopped", "AbortError")));
    signal?.addEventListener("abort", stop, { once: true });
    onProgress?.({ sent: 0, total: file.size });
    request.send(file);
  });
}
