// The invoice view's actions (correction, downloads, the state in KSeF, sending) and its extra
// tabs: sending history, related invoices, hashes, QR codes, format data and the attachment.
import { useRef, useState } from "react";
import { Copy, Download, ExternalLink, FilePen, RefreshCw, Send } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router";
import { callCommand } from "../../api/commands";
import { Button } from "../../controls/Button";
import { SectionCard } from "../../controls/cards";
import { FailureAlert } from "../../errors/FailureAlert";
import { useErrorMessage } from "../../errors/errorTable";
import { currentLocale } from "../../i18n";
import { formatDateTime, formatDayMonthYearTime } from "../../lib/format";
import { openExternal } from "../../shell/appearance";
import { startDownload } from "../settings/api";
import type { ActionState, InvoiceDetails, TextItem } from "./api";
import { formatDay } from "./documentFormat";

export type InvoiceAction = "xml" | "upo" | "checkStatus" | "send";

/** Runs a download command: the program's save dialog, or, without a window, an address the browser downloads. */
async function download(command: string, invoiceId: string): Promise<void> {
  const answer = await callCommand<string | null>(command, { invoiceId });
  if (typeof answer === "string" && answer.startsWith("/transfer/")) startDownload(answer, "");
}

const ACTION_COMMAND: Record<InvoiceAction, string> = {
  xml: "download_invoice_xml",
  upo: "download_invoice_upo",
  checkStatus: "check_invoice_status",
  send: "send_invoice",
};

/** Runs one action at a time: a second request while one runs is ignored. */
export function useInvoiceActions(invoiceId: string, onChanged: () => void) {
  const running = useRef<InvoiceAction | null>(null);
  const [busy, setBusy] = useState<InvoiceAction | null>(null);
  const [failure, setFailure] = useState<{ action: InvoiceAction; cause: unknown } | null>(null);
  const run = async (action: InvoiceAction) => {
    if (running.current !== null) return;
    running.current = action;
    setBusy(action);
    setFailure(null);
    try {
      if (action === "xml" || action === "upo") await download(ACTION_COMMAND[action], invoiceId);
      else {
        await callCommand(ACTION_COMMAND[action], { invoiceId });
        onChanged();
      }
    } catch (cause) {
      setFailure({ action, cause });
      // A send or a check that failed may still have moved the invoice (its upload left without an
      // answer, a cut-off issue back to pending): the state shown is read again, beside the failure.
      if (action === "send" || action === "checkStatus") onChanged();
    } finally {
      running.current = null;
      setBusy(null);
    }
  };
  return { busy, failure, run };
}

export function ActionsCard(props: { details: InvoiceDetails; onChanged: () => void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { details } = props;
  const { busy, failure, run } = useInvoiceActions(details.id, props.onChanged);
  const caps = details.capabilities;
  const shown = (["correct", "xml", "upo", "checkStatus", "send"] as const).some((k) => caps[k] !== "hidden");
  if (!shown && !failure) return null;
  const button = (action: InvoiceAction, state: ActionState, icon: typeof Download, variant: "outline" | "primary" = "outline", title?: string) =>
    state === "hidden" ? null : (
      <Button
        variant={variant}
        icon={icon}
        isLoading={busy === action}
        disabled={state === "disabled" || busy !== null}
        title={state === "disabled" ? title : undefined}
        onClick={() => void run(action)}
      >
        {t(`invoiceView.actions.${action}`)}
      </Button>
    );
  return (
    <SectionCard label={t("invoiceView.actions.title")}>
      <div className="flex flex-col items-stretch gap-2">
        {caps.correct !== "hidden" && (
          <Button
            variant="outline"
            icon={FilePen}
            disabled={caps.correct === "disabled" || busy !== null}
            onClick={() => navigate(`/faktury/korekta/${encodeURIComponent(details.id)}`)}
          >
            {t("invoiceView.actions.correct")}
          </Button>
        )}
        {caps.correct === "disabled" && (
          <p data-testid="correct-why" className="text-xs text-muted">
            {t(details.status === "processing" ? "invoiceView.actions.correctWhenAccepted" : "invoiceView.actions.correctWhenSent")}
          </p>
        )}
        {button("xml", caps.xml, Download)}
        {/* A disabled button takes no pointer events in some engines; the tooltip sits on a wrapper too. */}
        {caps.upo !== "hidden" && <span title={caps.upo === "disabled" ? t("invoiceView.actions.upoOnlySent") : undefined} className="flex flex-col">{button("upo", caps.upo, Download, "outline", t("invoiceView.actions.upoOnlySent"))}</span>}
        {button("checkStatus", caps.checkStatus, RefreshCw)}
        {button("send", caps.send, Send, "primary")}
        {failure && <FailureAlert failure={failure.cause} />}
      </div>
    </SectionCard>
  );
}

type ExtraTab = "history" | "related" | "technical" | "qr" | "format" | "attachment";

interface AttachmentTable {
  meta: { key: string; value: string }[];
  description: string | null;
  columns: { title: string; kind: string }[];
  rows: string[][];
  totals: string[] | null;
}
interface AttachmentBlock {
  header: string | null;
  meta: { key: string; value: string }[];
  paragraphs: string[];
  tables: AttachmentTable[];
}

function attachmentBlocks(details: InvoiceDetails): AttachmentBlock[] {
  const doc = details.document;
  if (!doc || doc.format !== "FA3" || !doc.fa3) return [];
  return (doc.fa3.attachment ?? []) as AttachmentBlock[];
}

/** The tabs that have something to show, in their order. */
export function extraTabs(details: InvoiceDetails): ExtraTab[] {
  const tabs: ExtraTab[] = [];
  if (details.history.length > 0) tabs.push("history");
  if (details.related.length > 0) tabs.push("related");
  if (details.ksef.invoiceHash || details.ksef.correctedInvoiceHash) tabs.push("technical");
  if (details.qr.length > 0) tabs.push("qr");
  if ((details.document?.info ?? []).length > 0) tabs.push("format");
  if (attachmentBlocks(details).length > 0) tabs.push("attachment");
  return tabs;
}

function CopyButton(props: { text: string; label: string }) {
  return (
    <Button size="sm" variant="ghost" icon={Copy} onClick={() => void navigator.clipboard?.writeText(props.text)}>
      {props.label}
    </Button>
  );
}

function History(props: { details: InvoiceDetails }) {
  const { t } = useTranslation();
  const describe = useErrorMessage();
  const [all, setAll] = useState(false);
  const locale = currentLocale();
  const newest = [...props.details.history].reverse();
  const shown = all ? newest : newest.slice(0, 4);
  return (
    <div className="flex flex-col gap-2">
      <ol className="flex flex-col gap-2">
        {shown.map((entry, i) => (
          <li key={i} className="text-sm">
            <p className="font-medium text-strong">{t(`invoiceView.history.${entry.kind}`)}</p>
            <p className="text-xs text-muted">
              {formatDateTime(entry.at, locale)}
              {entry.message ? ` · ${describe(entry.message)}` : ""}
            </p>
          </li>
        ))}
      </ol>
      {newest.length > 4 && (
        <Button size="sm" variant="ghost" className="self-start" onClick={() => setAll(!all)}>
          {all ? t("invoiceView.history.less") : t("invoiceView.history.more", { count: newest.length - 4 })}
        </Button>
      )}
    </div>
  );
}

function Related(props: { details: InvoiceDetails }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const locale = currentLocale();
  return (
    <div className="flex flex-col gap-2">
      {props.details.related.map((r) => (
        <button
          key={`${r.relation}:${r.id}`}
          type="button"
          aria-label={t("invoiceView.related.open", { number: r.invoiceNumber })}
          onClick={() => navigate(`/faktury/${encodeURIComponent(r.id)}`)}
          className="flex flex-col rounded-lg border border-line p-2 text-left text-sm hover:bg-hover"
        >
          <span className="text-xs text-muted">{t(`invoiceView.related.${r.relation}`)}</span>
          <span className="font-semibold text-strong">{r.invoiceNumber}</span>
          <span className="text-xs text-muted">
            {formatDay(r.issueDate, locale)}
            {r.ksefNumber ? ` · ${r.ksefNumber}` : ""}
          </span>
        </button>
      ))}
    </div>
  );
}

function Technical(props: { details: InvoiceDetails }) {
  const { t } = useTranslation();
  const rows = [
    ["invoiceView.technical.hash", props.details.ksef.invoiceHash],
    ["invoiceView.technical.correctedHash", props.details.ksef.correctedInvoiceHash],
  ] as const;
  return (
    <dl className="flex flex-col gap-3 text-sm">
      {rows.map(([key, value]) =>
        value ? (
          <div key={key}>
            <dt className="text-xs text-muted">{t(key)}</dt>
            <dd className="flex items-center gap-2">
              <span className="font-mono text-xs break-all text-strong">{value}</span>
              <CopyButton text={value} label={t("invoiceView.technical.copy")} />
            </dd>
          </div>
        ) : null,
      )}
    </dl>
  );
}

function QrCodes(props: { details: InvoiceDetails }) {
  const { t } = useTranslation();
  return (
    <div data-testid="invoice-qr" className="flex flex-col gap-6">
      {props.details.qr.map((code) => (
        <figure key={code.kind} className="flex flex-col items-center gap-2 text-center">
          <figcaption className="text-xs font-semibold text-muted">{t(`invoiceView.qr.${code.kind}`)}</figcaption>
          <img className="size-40 rounded bg-white p-2" alt={t("invoiceView.qr.alt", { label: code.label })} src={`data:image/svg+xml;utf8,${encodeURIComponent(code.svg)}`} />
          <p className="font-mono text-xs font-semibold text-strong">{code.label}</p>
          <p className="max-w-full text-xs break-all text-muted">{code.url}</p>
          <div className="flex gap-1">
            <CopyButton text={code.url} label={t("invoiceView.qr.copy")} />
            {/^https?:\/\//i.test(code.url) && (
              <Button size="sm" variant="ghost" icon={ExternalLink} onClick={() => void openExternal(code.url)}>
                {t("invoiceView.qr.open")}
              </Button>
            )}
          </div>
        </figure>
      ))}
    </div>
  );
}

// A moment written in the document with its zone ("2026-01-31T09:05:00Z", the
// creation time of an FA(3)): shown as a local date and time, like every other moment.
const ZONED_DATE_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})$/;

function FormatData(props: { details: InvoiceDetails }) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const value = (text: string) => (ZONED_DATE_TIME.test(text.trim()) ? formatDayMonthYearTime(text.trim(), locale) : text);
  const text = (item: TextItem) => (item.kind === "key" ? t(item.key, item.params ?? {}) : item.text);
  return (
    <div className="flex flex-col gap-4">
      {(props.details.document?.info ?? []).map((group, i) => (
        <section key={i} className="flex flex-col gap-1 text-sm">
          <h4 className="font-semibold text-strong">{text(group.title)}</h4>
          <dl className="grid grid-cols-[minmax(0,1fr)_minmax(0,1.4fr)] gap-x-3 gap-y-1">
            {group.rows.map((row, j) => (
              <div key={j} className="contents">
                <dt className="text-muted">{text(row.label)}</dt>
                <dd className="break-words text-body">{value(row.value)}</dd>
              </div>
            ))}
          </dl>
        </section>
      ))}
    </div>
  );
}

function Meta(props: { rows: { key: string; value: string }[] }) {
  if (props.rows.length === 0) return null;
  return (
    <dl className="grid grid-cols-[minmax(0,1fr)_minmax(0,1.4fr)] gap-x-3 gap-y-1 text-sm">
      {props.rows.map((row, i) => (
        <div key={i} className="contents">
          <dt className="text-muted">{row.key}</dt>
          <dd className="break-words text-body">{row.value}</dd>
        </div>
      ))}
    </dl>
  );
}

function Attachment(props: { details: InvoiceDetails }) {
  const numeric = (kind: string) => kind === "dec" || kind === "int";
  return (
    <div className="flex flex-col gap-5">
      {attachmentBlocks(props.details).map((block, i) => (
        <section key={i} className="flex flex-col gap-2 text-sm">
          {block.header && <h4 className="font-semibold text-strong">{block.header}</h4>}
          <Meta rows={block.meta} />
          {block.paragraphs.map((p, j) => (
            <p key={j} className="text-body">
              {p}
            </p>
          ))}
          {block.tables.map((table, j) => (
            <div key={j} className="flex flex-col gap-1">
              <Meta rows={table.meta} />
              {table.description && <p className="text-muted">{table.description}</p>}
              <div className="overflow-x-auto">
                <table className="w-full text-xs">
                  <thead className="border-b border-line text-muted">
                    <tr>
                      {table.columns.map((c, k) => (
                        <th key={k} className={`px-2 py-1 font-semibold ${numeric(c.kind) ? "text-right" : "text-left"}`}>
                          {c.title}
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {[...table.rows, ...(table.totals ? [table.totals] : [])].map((row, k) => (
                      <tr key={k} className={`border-b border-line last:border-0 ${table.totals && k === table.rows.length ? "font-semibold" : ""}`}>
                        {row.map((cell, c) => (
                          <td key={c} className={`px-2 py-1 text-body ${numeric(table.columns[c]?.kind ?? "") ? "text-right tabular-nums" : ""}`}>
                            {cell}
                          </td>
                        ))}
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            </div>
          ))}
        </section>
      ))}
    </div>
  );
}

export function ExtraCard(props: { details: InvoiceDetails }) {
  const { t } = useTranslation();
  const tabs = extraTabs(props.details);
  const [chosen, setChosen] = useState<ExtraTab | null>(null);
  if (tabs.length === 0) return null;
  const tab = chosen && tabs.includes(chosen) ? chosen : tabs[0];
  const body = {
    history: <History details={props.details} />,
    related: <Related details={props.details} />,
    technical: <Technical details={props.details} />,
    qr: <QrCodes details={props.details} />,
    format: <FormatData details={props.details} />,
    attachment: <Attachment details={props.details} />,
  }[tab];
  return (
    <SectionCard label={t("invoiceView.extra.title")}>
      <div role="group" aria-label={t("invoiceView.extra.title")} className="mb-3 flex flex-wrap gap-1 rounded-lg bg-sunken p-1">
        {tabs.map((k) => (
          <button
            key={k}
            type="button"
            aria-pressed={k === tab}
            onClick={() => setChosen(k)}
            className={`inline-flex h-8 items-center rounded-md px-2.5 text-xs font-medium focus-visible:outline-2 focus-visible:outline-accent ${
              k === tab ? "bg-surface text-strong shadow" : "text-muted hover:text-strong"
            }`}
          >
            {t(`invoiceView.extra.tabs.${k}`)}
          </button>
        ))}
      </div>
      {body}
    </SectionCard>
  );
}
