// One table from the native side's error codes to catalogue keys, and the turning of a failure
// value into the text to show.
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { errorCodeOf, errorDetailObject } from "../api/failure";
import { TransportError } from "../transport/transport";
import { UploadBroken, UploadRefused } from "../api/upload";
import { ERROR_CODES, ERROR_KEY_EXCEPTIONS } from "./errorCodes";

/** "err_order_not_found" -> "errors.orderNotFound". */
export function defaultErrorKey(code: string): string {
  const words = code.replace(/^err_/, "").split("_");
  return "errors." + words[0] + words.slice(1).map((w) => w.charAt(0).toUpperCase() + w.slice(1)).join("");
}

export const ERROR_TABLE: ReadonlyMap<string, string> = new Map(
  ERROR_CODES.map((code) => [code, ERROR_KEY_EXCEPTIONS[code] ?? defaultErrorKey(code)]),
);

/** Members whose elements are codes with texts of their own under "errors.values.<member>.<element>". */
const TRANSLATED_MEMBERS = new Set(["field", "problems", "notReady", "holder"]);

function elementText(t: TFunction, member: string, element: unknown): string {
  const text = typeof element === "string" ? element : JSON.stringify(element) ?? String(element);
  if (!TRANSLATED_MEMBERS.has(member)) return text;
  const key = `errors.values.${member}.${text}`;
  return t(key, { defaultValue: text });
}

/** The text of a failure in the language of `t`. */
export function errorMessage(t: TFunction, failure: unknown): string {
  if (failure instanceof TransportError) return t("connection.callFailed");
  if (failure instanceof UploadBroken) return t("connection.uploadBroken");
  if (failure instanceof UploadRefused) return t("connection.uploadRefused", { status: failure.status });
  const code = errorCodeOf(failure);
  const key = ERROR_TABLE.get(code);
  if (!key) return code;
  const detail = errorDetailObject(failure);
  if (!detail) return t(key);
  // A code whose detail names what failed may have a text of its own for it ("<key>Named").
  const named = `${key}Named`;
  const chosen = t(named, { defaultValue: "" }) !== "" ? named : key;
  const values: Record<string, string> = {};
  for (const [member, value] of Object.entries(detail)) {
    // A failure the detail names (an ask that failed) is a failure text of its own.
    if (member === "failure" && typeof value === "string") {
      values[member] = errorMessage(t, value);
      continue;
    }
    values[member] = Array.isArray(value)
      ? value.map((element) => elementText(t, member, element)).join(", ")
      : elementText(t, member, value);
  }
  // A refusal that names the carrier's earlier dispatch order says so with its number ("<key>_dispatchOrder").
  if ("dispatchOrder" in detail) return t(chosen, { ...values, context: "dispatchOrder" });
  // A pickup order whose carrier could not be asked about says so, with why ("<key>_failure").
  if (typeof detail.failure === "string") return t(chosen, { ...values, context: "failure" });
  // A repair that could not finish says which integrations it left ("<key>_old", "<key>_both").
  if (typeof detail.left === "string") return t(chosen, { ...values, context: detail.left });
  return t(chosen, values);
}

const SENT_OWN_TEXT = new Set([
  "err_shipment_sent_not_saved",
  "err_shipment_sent_not_saved_no_numbers",
  "err_shipment_sent_local_unconfirmed",
  "err_label_store_failed",
]);

/**
 * Failures of the printing itself: the program stores every label before it prints any, so with
 * one of these the label is saved (and can be opened or printed again), only not printed.
 */
const PRINT_STAGE = new Set([
  "err_label_printer_no_default",
  "err_label_printer_unavailable",
  "err_label_print_rejected",
  "err_label_print_failed",
  "err_label_not_printed_settled",
  "err_label_print_unsupported",
  "err_label_pdfium_missing",
]);

export function sentLabelErrorMessage(t: TFunction, failure: unknown): string {
  const text = errorMessage(t, failure);
  const code = errorCodeOf(failure);
  if (PRINT_STAGE.has(code)) return t("errors.sentLabelNotPrinted", { reason: text });
  if (ERROR_TABLE.has(code) && !SENT_OWN_TEXT.has(code)) return t("errors.sentLabelFailed", { reason: text });
  return text;
}

export function useErrorMessage(): (failure: unknown) => string {
  const { t } = useTranslation();
  return useCallback((failure: unknown) => errorMessage(t, failure), [t]);
}

export function useSentLabelErrorMessage(): (failure: unknown) => string {
  const { t } = useTranslation();
  return useCallback((failure: unknown) => sentLabelErrorMessage(t, failure), [t]);
}
