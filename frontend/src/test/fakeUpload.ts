// A stand-in for the browser's XMLHttpRequest in uploads: the test sees each request sent and
// answers it, reports its progress or breaks it, as the program and the connection would.
import { vi } from "vitest";

export class FakeUploadRequest {
  static sent: FakeUploadRequest[] = [];
  method = "";
  url = "";
  headers: Record<string, string> = {};
  body: unknown = null;
  status = 0;
  responseText = "";
  aborted = false;
  upload: { onprogress: ((e: { loaded: number; total: number; lengthComputable: boolean }) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  ontimeout: (() => void) | null = null;
  onabort: (() => void) | null = null;

  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    this.body = body;
    FakeUploadRequest.sent.push(this);
  }
  abort() {
    this.aborted = true;
    this.onabort?.();
  }

  /** The test's side. */
  progress(loaded: number, total: number) {
    this.upload.onprogress?.({ loaded, total, lengthComputable: true });
  }
  answer(status: number, text: string) {
    this.status = status;
    this.responseText = text;
    this.onload?.();
  }
  breakOff() {
    this.onerror?.();
  }
}

/** Puts the stand-in in place of XMLHttpRequest until vi.unstubAllGlobals(). */
export function stubUploads(): void {
  FakeUploadRequest.sent = [];
  vi.stubGlobal("XMLHttpRequest", FakeUploadRequest);
}

/** The last upload sent, once there is one. */
export async function nextUpload(): Promise<FakeUploadRequest> {
  await vi.waitFor(() => {
    if (FakeUploadRequest.sent.length === 0) throw new Error("no upload sent yet");
  });
  return FakeUploadRequest.sent[FakeUploadRequest.sent.length - 1];
}

/** Picks `files` in the file chooser the page opened, once it is there. */
export async function pickInChooser(files: File[]): Promise<void> {
  let input: HTMLInputElement | null = null;
  await vi.waitFor(() => {
    input = document.querySelector<HTMLInputElement>('input[type="file"]');
    if (!input) throw new Error("no file chooser yet");
  });
  Object.defineProperty(input!, "files", { value: files });
  input!.dispatchEvent(new Event("change"));
}
