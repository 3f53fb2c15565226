// The two invoice editors: a new invoice (also a stored draft) and the correction of an accepted
// invoice. The form sits on the left; the totals, the problems and the actions on the right.
// A new invoice is saved as a draft of the KSeF account of its seller's NIP, which also suggests
// its number.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ArrowLeft, Eye, Loader2, Package, Plus, Save, Send, Undo2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams } from "react-router";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { Button } from "../../controls/Button";
import { SectionCard } from "../../controls/cards";
import { Select, TextInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { useErrorMessage } from "../../errors/errorTable";
import { errorCodeOf } from "../../api/failure";
import { TransportError } from "../../transport/transport";
import { currentLocale } from "../../i18n";
import { formatDecimalText } from "../../lib/money";
import { StorageKeys, readText } from "../../lib/storage";
import { ProductPickerDialog } from "../warehouse/parts";
import type { ProductBrief } from "../warehouse/api";
import { listKsefAccounts, type KsefAccount } from "./invoicesList";
import { takesSuggestion, warehouseProductOffers, withProductLines, type ProductOffers } from "./productLines";
import { getInvoiceCorrectionSource, getInvoiceDraft, issueInvoiceOffline, issueInvoiceOnline, nextInvoiceNumber, saveInvoiceDraft, type CorrectionSource, type InvoiceSeller, type InvoiceType } from "./api";
import {
  CORRECTION_KEY_BASE,
  correctionActions,
  correctionDraft,
  correctionFormOf,
  correctionProblems,
  correctionTotalsRequest,
  keptLines,
  type CorrectionEffect,
  type CorrectionForm,
} from "./correction";
import { formatDay } from "./documentFormat";
import { BuyerSection, ExemptionBlock, LineFields, PaymentSection, PreviewDialog, ProblemsList, TotalsCard, sellerOptions, useDraftTotals, useInvoiceSellers } from "./formParts";
import {
  LIMITS,
  exchangeRateOf,
  exemptionNeeded,
  formFromDraft,
  formProblems,
  isCurrencyCode,
  isValidDate,
  mergeDraft,
  newForm,
  newInvoiceDraft,
  newLine,
  rateLabel,
  readOssRate,
  totalsRequest,
  type FormLine,
  type InvoiceForm,
} from "./rules";

function EditorHeader(props: { title: string; subtitle?: string; backPage: string; onBack: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex items-start gap-3">
      <Button variant="ghost" icon={ArrowLeft} iconPosition="only" aria-label={t("invoiceForm.back", { page: props.backPage })} onClick={props.onBack} />
      <div>
        <p className="text-xs text-muted">{t("invoiceForm.eyebrow")}</p>
        <h1 className="text-2xl font-bold text-strong">{props.title}</h1>
        {props.subtitle && <p className="mt-1 text-sm text-muted">{props.subtitle}</p>}
      </div>
    </div>
  );
}

function EditorLayout(props: { header: ReactNode; form: ReactNode; side: ReactNode }) {
  return (
    <div className="flex flex-col gap-4 p-6">
      {props.header}
      <div className="grid gap-4 xl:grid-cols-[minmax(0,1fr)_24rem]">
        <div className="flex min-w-0 flex-col gap-4">{props.form}</div>
        <div className="flex min-w-0 flex-col gap-4 xl:sticky xl:top-4 xl:self-start">{props.side}</div>
      </div>
    </div>
  );
}

function Centered(props: { children: ReactNode }) {
  return <div className="flex flex-col items-center gap-3 rounded-xl border border-line bg-surface p-12 text-muted">{props.children}</div>;
}

/** The line keys of one screen. */
function useKeys(base: number) {
  const next = useRef(base);
  return () => ++next.current;
}

// ---- new invoice ----------------------------------------------------------------------------

function NewInvoiceForm(props: {
  header: ReactNode;
  start: InvoiceForm;
  stored: ReturnType<typeof useStoredDraft>["draft"];
  nextKey: () => number;
  sellers: InvoiceSeller[] | null;
  invoiceId: string | null;
}) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [form, setForm] = useState(props.start);
  const [preview, setPreview] = useState(false);
  const [picking, setPicking] = useState(false);
  const [priceFailure, setPriceFailure] = useState<unknown>(null);
  const describe = useErrorMessage();
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<unknown>(null);
  const accounts = useKeyedFetch("all", listKsefAccounts, 0, "ksef-accounts").value;
  const storedNip = (props.stored?.seller as { taxId?: { value?: string } } | undefined)?.taxId?.value ?? null;
  const sellers = props.sellers ?? [];
  const choices = storedNip ? sellers.filter((s) => s.nip === storedNip) : sellers;
  const listAccountNip = accountNipOfList(accounts);
  const seller = storedNip
    ? (sellers.find((s) => s.nip === storedNip && (form.sellerId === null || s.id === form.sellerId)) ?? null)
    : (sellers.find((s) => s.id === form.sellerId) ?? sellers.find((s) => s.nip === listAccountNip) ?? sellers[0] ?? null);
  const account = seller ? (accounts?.find((a) => a.nip === seller.nip) ?? null) : null;
  const suggestion = useNumberSuggestion(props.invoiceId === null ? account : null, form.issueDate);
  const lastSuggestion = useRef<string | null>(null);
  useEffect(() => {
    if (suggestion === null) return;
    const previous = lastSuggestion.current;
    lastSuggestion.current = suggestion;
    setForm((f) => (takesSuggestion(f.number, previous) ? { ...f, number: suggestion } : f));
  }, [suggestion]);
  const request = totalsRequest(form);
  const totals = useDraftTotals(request);
  const built = newInvoiceDraft(form, seller, totals.totals);
  const draft = built && props.stored ? mergeDraft(props.stored, built) : built;
  const problems = formProblems(form, seller);
  const set = (patch: Partial<InvoiceForm>) => setForm({ ...form, ...patch });
  const setLine = (key: number, line: FormLine) => set({ lines: form.lines.map((l) => (l.key === key ? line : l)) });
  const validCurrency = isCurrencyCode(form.currency);

  const addProducts = async (products: ProductBrief[]) => {
    setPicking(false);
    if (products.length === 0) return;
    setPriceFailure(null);
    let offers: ProductOffers[] | null = null;
    try {
      offers = await warehouseProductOffers(products.map((p) => p.id));
    } catch (failure) {
      setPriceFailure(failure);
    }
    setForm((f) => ({ ...f, lines: withProductLines(f.lines, products, offers, f.currency, props.nextKey) }));
  };

  const save = async () => {
    if (!draft || !account || saving) return;
    setSaving(true);
    setSaveError(null);
    try {
      await saveInvoiceDraft(account.id, props.invoiceId, draft);
      navigate("/faktury", { replace: true });
    } catch (failure) {
      setSaveError(failure);
      setSaving(false);
    }
  };

  const data = (
    <SectionCard level={2} label={t("invoiceNew.data")}>
      <div className="grid gap-3 sm:grid-cols-2">
        <div className="sm:col-span-2">
          {props.sellers?.length === 0 ? (
            <p className="text-sm text-muted">{t("invoiceNew.noSellers")}</p>
          ) : (
            <Select
              label={t("invoiceNew.seller")}
              value={seller ? String(seller.id) : ""}
              onChange={(v) => set({ sellerId: Number(v) })}
              options={sellerOptions(choices, t)}
            />
          )}
        </div>
        <TextInput label={t("invoiceNew.number")} placeholder={t("invoiceNew.numberPlaceholder")} value={form.number} maxLength={LIMITS.number} onChange={(number) => set({ number })} />
        <TextInput label={t("invoiceNew.issuePlace")} placeholder={seller?.city} value={form.issuePlace} onChange={(issuePlace) => set({ issuePlace })} />
        <TextInput label={t("invoiceNew.issueDate")} type="date" value={form.issueDate} onChange={(issueDate) => set({ issueDate })} />
        <TextInput label={t("invoiceNew.supplyDate")} type="date" value={form.supplyDate} onChange={(supplyDate) => set({ supplyDate })} />
        <TextInput
          label={t("invoiceNew.currency")}
          value={form.currency}
          maxLength={3}
          upperCase
          invalid={form.currency !== "" && !validCurrency}
          onChange={(currency) => set({ currency })}
        />
        {validCurrency && form.currency !== "PLN" && (
          <TextInput
            label={t("invoiceNew.exchangeRate", { currency: form.currency })}
            inputMode="decimal"
            value={form.exchangeRate}
            invalid={form.exchangeRate !== "" && !exchangeRateOf(form)}
            onChange={(exchangeRate) => set({ exchangeRate })}
          />
        )}
      </div>
      {validCurrency && form.currency !== "PLN" && <p className="mt-2 text-xs text-muted">{t("invoiceNew.exchangeRateHint")}</p>}
    </SectionCard>
  );

  const lines = (
    <SectionCard level={2} label={t("invoiceForm.lines.title")}>
      <div className="flex flex-col gap-4">
        {form.lines.map((line, i) => (
          <div key={line.key} className="border-b border-line pb-4">
            <LineFields
              line={line}
              number={i + 1}
              currency={form.currency}
              onChange={(l) => setLine(line.key, l)}
              onRemove={() => set({ lines: form.lines.filter((l) => l.key !== line.key) })}
              removeDisabled={form.lines.length === 1}
            />
          </div>
        ))}
        <div className="flex flex-wrap gap-2">
          <Button size="sm" variant="outline" icon={Plus} onClick={() => set({ lines: [...form.lines, newLine(props.nextKey())] })}>
            {t("invoiceForm.lines.add")}
          </Button>
          <Button size="sm" variant="outline" icon={Package} onClick={() => setPicking(true)}>
            {t("invoiceNew.fromWarehouse")}
          </Button>
        </div>
        {priceFailure !== null && <p role="alert" className="text-sm text-warning-fg">{t("invoiceNew.pricesFailed", { error: describe(priceFailure) })}</p>}
        <ProductPickerDialog open={picking} selected={[]} title={t("invoiceNew.pickerTitle")} onConfirm={(products) => void addProducts(products)} onClose={() => setPicking(false)} />
        {exemptionNeeded(form.lines) && (
          <ExemptionBlock basis={form.exemptionBasis} text={form.exemptionText} onBasis={(exemptionBasis) => set({ exemptionBasis })} onText={(exemptionText) => set({ exemptionText })} />
        )}
      </div>
    </SectionCard>
  );

  return (
    <EditorLayout
      header={props.header}
      form={
        <>
          {data}
          {lines}
          <BuyerSection buyer={form.buyer} onChange={(buyer) => set({ buyer })} />
          <PaymentSection form={form} onChange={setForm} />
        </>
      }
      side={
        <>
          <TotalsCard currency={form.currency} totals={totals.totals} calculating={totals.calculating} error={totals.error} />
          <ProblemsList lead={t("invoiceForm.problemsLead")} items={problems.map((p) => t(`invoiceNew.problems.${p}`))} />
          {seller && accounts && !account && <p className="text-sm text-warning-fg">{t("invoiceNew.noAccount")}</p>}
          <FailureAlert failure={saveError} />
          <div className="flex flex-wrap gap-2">
            <Button variant="primary" icon={Save} isLoading={saving} disabled={!draft || !account || saving} title={t("invoiceNew.saveHint")} onClick={() => void save()}>
              {t("invoiceNew.save")}
            </Button>
            <Button variant="outline" icon={Eye} disabled={!draft} onClick={() => setPreview(true)}>
              {t("invoiceForm.previewButton")}
            </Button>
          </div>
          {preview && draft && <PreviewDialog draft={draft} onClose={() => setPreview(false)} />}
        </>
      }
    />
  );
}

/** The NIP of the KSeF account chosen on the invoice list (its stored id, else the first account). */
function accountNipOfList(accounts: KsefAccount[] | undefined): string | null {
  if (!accounts || accounts.length === 0) return null;
  const stored = Number(readText("session", StorageKeys.invoicesAccount));
  return (accounts.find((a) => a.id === stored) ?? accounts[0]).nip;
}

/**
 * Whether an issue's failure leaves the invoice stored: its upload to KSeF may have landed (or did,
 * and only the local record is missing), or the answer never came back. The sending of pending
 * invoices settles it with KSeF; issuing it again here would make a second correction.
 */
function issueLeftInvoice(failure: unknown): boolean {
  if (failure instanceof TransportError) return true;
  const code = errorCodeOf(failure);
  return code === "err_invoice_send_unconfirmed" || code === "err_invoice_sent_not_saved";
}

/** The number the account suggests for the issue date; asked again whenever either changes. */
function useNumberSuggestion(account: KsefAccount | null, issueDate: string): string | null {
  const input = account && isValidDate(issueDate) ? { accountId: account.id, issueDate } : null;
  const fetched = useKeyedFetch(input, (i: { accountId: number; issueDate: string }) => nextInvoiceNumber(i.accountId, i.issueDate));
  return input ? (fetched.value ?? null) : null;
}

function useStoredDraft(invoiceId: string | undefined) {
  const fetched = useKeyedFetch(invoiceId ?? null, getInvoiceDraft);
  return { draft: invoiceId ? (fetched.value ?? null) : null, error: fetched.error, loading: !!invoiceId && fetched.value === undefined };
}

export function NewInvoiceScreen(props: { invoiceId?: string }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const nextKey = useKeys(0);
  const stored = useStoredDraft(props.invoiceId);
  const { sellers } = useInvoiceSellers();
  const start = useMemo(() => {
    if (!props.invoiceId) return newForm(nextKey());
    return stored.draft ? formFromDraft(stored.draft, nextKey) : null;
    // The form starts once, from the draft as first loaded.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.invoiceId, stored.draft !== null]);
  const header = (
    <EditorHeader title={t(props.invoiceId ? "invoiceNew.editTitle" : "invoiceNew.title")} backPage={t("nav.invoices")} onBack={() => navigate("/faktury")} />
  );
  if (!start) {
    return (
      <div className="flex flex-col gap-4 p-6">
        {header}
        <Centered>{stored.error !== undefined ? <FailureAlert failure={stored.error} /> : <p>{t("invoiceForm.loading")}</p>}</Centered>
      </div>
    );
  }
  return <NewInvoiceForm header={header} start={start} stored={stored.draft} nextKey={nextKey} sellers={sellers} invoiceId={props.invoiceId ?? null} />;
}

// ---- correction --------------------------------------------------------------------------------

function CorrectionEditor(props: { source: CorrectionSource; sellers: InvoiceSeller[] | null }) {
  const { t } = useTranslation();
  const locale = currentLocale();
  const navigate = useNavigate();
  const { source } = props;
  const nextKey = useKeys(CORRECTION_KEY_BASE);
  const [form, setForm] = useState<CorrectionForm>(() => correctionFormOf(source, nextKey));
  const originalBuyer = useMemo(() => correctionFormOf(source, () => 0).buyer, [source]);
  const [preview, setPreview] = useState(false);
  const [issuing, setIssuing] = useState<"online" | "offline" | null>(null);
  const [issueError, setIssueError] = useState<unknown>(null);
  // Set once an issue may have made the invoice: from then on it is looked for on the list, never issued again here.
  const issueStored = issueError !== null && issueLeftInvoice(issueError);
  const accounts = useKeyedFetch("all", listKsefAccounts, 0, "ksef-accounts").value;
  const sellerNip = (source.original.seller as { taxId?: { value?: string } }).taxId?.value ?? "";
  const sellerName = String((source.original.seller as { name?: string | null }).name ?? "");
  const seller = props.sellers?.find((s) => s.nip === sellerNip) ?? null;
  // The number comes from the account's numbering, as for a new invoice, until the seller types one.
  const suggestion = useNumberSuggestion(accounts?.find((a) => a.id === source.accountId) ?? null, form.issueDate);
  const lastSuggestion = useRef<string | null>(null);
  useEffect(() => {
    if (suggestion === null) return;
    const previous = lastSuggestion.current;
    lastSuggestion.current = suggestion;
    setForm((f) => (takesSuggestion(f.number, previous) ? { ...f, number: suggestion } : f));
  }, [suggestion]);
  const request = correctionTotalsRequest(form);
  const totals = useDraftTotals(request);
  const draft = correctionDraft(form, source, seller, totals.totals, originalBuyer);
  const problems = correctionProblems(form, seller, originalBuyer);
  const actions = correctionActions(draft !== null, accounts, source.accountId, seller);
  const set = (patch: Partial<CorrectionForm>) => setForm({ ...form, ...patch });
  const beforeOf = (key: number) => form.before.find((b) => b.key === key);
  const type: InvoiceType = source.kind === "KOR_ZAL" ? "KorZal" : source.kind === "KOR_ROZ" ? "KorRoz" : "Kor";

  const issue = async (mode: "online" | "offline") => {
    if (!draft || issuing || issueStored || !actions[mode]) return;
    setIssuing(mode);
    setIssueError(null);
    try {
      const send = mode === "online" ? issueInvoiceOnline : issueInvoiceOffline;
      const id = await send(source.accountId, draft);
      navigate(`/faktury/${encodeURIComponent(id)}`, { replace: true });
    } catch (failure) {
      setIssueError(failure);
    } finally {
      setIssuing(null);
    }
  };

  const beforeSummary = (line: FormLine) => {
    const price = formatDecimalText(line.unitPrice, locale, 2);
    const rate = line.rate === "oss" ? `OSS ${readOssRate(line.oss) ?? line.oss}%` : line.rate ? rateLabel(line.rate, t) : "—";
    return `${line.name || "—"} ${t("invoiceCorrection.beforeSummary", {
      quantity: line.quantity,
      unit: line.unit,
      price: `${price} ${form.currency}`,
      basis: t(`invoiceForm.lines.bases.${line.basis}`),
      rate,
    })}`;
  };

  const data = (
    <SectionCard level={2} label={t("invoiceCorrection.data")}>
      <dl className="mb-3 flex flex-col gap-1 text-sm">
        <div className="flex justify-between gap-3">
          <dt className="text-muted">{t("invoiceCorrection.corrected")}</dt>
          <dd className="text-strong">{t("invoiceCorrection.correctedValue", { number: source.corrected.number, date: formatDay(source.corrected.issueDate, locale) })}</dd>
        </div>
        <div className="flex justify-between gap-3">
          <dt className="text-muted">{t("invoiceCorrection.correctedKsef")}</dt>
          <dd className="font-mono text-xs text-strong">{source.corrected.ksefNumber ?? "—"}</dd>
        </div>
        <div className="flex justify-between gap-3">
          <dt className="text-muted">{t("invoiceCorrection.seller")}</dt>
          <dd className="text-strong">{t("invoiceCorrection.sellerValue", { name: seller?.name ?? sellerName, nip: seller?.nip ?? sellerNip })}</dd>
        </div>
      </dl>
      {props.sellers && !seller && (
        <div className="mb-3 flex flex-col items-start gap-2 text-sm text-warning-fg">
          <p>{t("invoiceCorrection.noSeller", { nip: sellerNip })}</p>
          <Button size="sm" variant="outline" onClick={() => navigate("/ustawienia")}>
            {t("invoiceForm.openSettings")}
          </Button>
        </div>
      )}
      <div className="grid gap-3 sm:grid-cols-2">
        <TextInput label={t("invoiceCorrection.number")} placeholder={t("invoiceCorrection.numberPlaceholder")} value={form.number} maxLength={LIMITS.number} onChange={(number) => set({ number })} />
        <TextInput label={t("invoiceNew.issuePlace")} value={form.issuePlace} onChange={(issuePlace) => set({ issuePlace })} />
        <TextInput label={t("invoiceCorrection.issueDate")} type="date" value={form.issueDate} onChange={(issueDate) => set({ issueDate })} />
        <TextInput label={t("invoiceNew.supplyDate")} type="date" value={form.supplyDate} onChange={(supplyDate) => set({ supplyDate })} />
        <TextInput label={t("invoiceNew.currency")} value={form.currency} disabled onChange={() => undefined} />
        {form.currency !== "PLN" && (
          <TextInput
            label={t("invoiceNew.exchangeRate", { currency: form.currency })}
            inputMode="decimal"
            value={form.exchangeRate}
            invalid={form.exchangeRate !== "" && !exchangeRateOf(form)}
            onChange={(exchangeRate) => set({ exchangeRate })}
          />
        )}
        <div className="sm:col-span-2">
          <TextInput label={t("invoiceCorrection.reason")} value={form.reason} onChange={(reason) => set({ reason })} />
        </div>
        <Select
          label={t("invoiceCorrection.effect")}
          value={form.effect}
          onChange={(v) => set({ effect: v as CorrectionEffect })}
          options={(["", "1", "2", "3"] as const).map((e) => ({ value: e, label: t(`invoiceCorrection.effects.${e === "" ? "none" : e}`) }))}
        />
        <TextInput label={t("invoiceCorrection.period")} value={form.period} onChange={(period) => set({ period })} />
        <div className="sm:col-span-2">
          <TextInput label={t("invoiceCorrection.correctedNumber")} value={form.correctedNumber} onChange={(correctedNumber) => set({ correctedNumber })} />
        </div>
      </div>
    </SectionCard>
  );

  const lines = (
    <SectionCard level={2} label={t("invoiceForm.lines.title")}>
      <div className="flex flex-col gap-4">
        {form.lines.map((line, i) => {
          const before = beforeOf(line.key);
          const removed = form.removedKeys.includes(line.key);
          return (
            <div key={line.key} data-testid="correction-line" className="flex flex-col gap-2 border-b border-line pb-4">
              <p className="flex items-center gap-2 text-sm font-semibold text-strong">
                {t("invoiceForm.lines.line", { number: i + 1 })}
                {!before && <span className="rounded-full bg-accent/15 px-2 py-0.5 text-xs text-accent-label">{t("invoiceCorrection.newLine")}</span>}
              </p>
              {before && (
                <p className="text-sm text-muted">
                  <span className="font-medium">{t("invoiceCorrection.beforeLabel")}: </span>
                  {beforeSummary(before)}
                </p>
              )}
              {removed ? (
                <div className="flex items-center justify-between gap-3 rounded-lg bg-surface-alt p-2 text-sm text-body">
                  <span>{t("invoiceCorrection.removed")}</span>
                  <Button size="sm" variant="ghost" icon={Undo2} onClick={() => set({ removedKeys: form.removedKeys.filter((k) => k !== line.key) })}>
                    {t("invoiceCorrection.restore")}
                  </Button>
                </div>
              ) : (
                <>
                  {before && <p className="text-xs font-semibold text-muted uppercase">{t("invoiceCorrection.afterLabel")}</p>}
                  <LineFields
                    line={line}
                    number={i + 1}
                    currency={form.currency}
                    extraRate={before && ["22", "7", "4", "3"].includes(before.rate) ? before.rate : null}
                    removeLabel={t("invoiceCorrection.remove", { number: i + 1 })}
                    onChange={(l) => set({ lines: form.lines.map((x) => (x.key === line.key ? l : x)) })}
                    onRemove={() =>
                      before
                        ? set({ removedKeys: [...form.removedKeys, line.key] })
                        : set({ lines: form.lines.filter((x) => x.key !== line.key) })
                    }
                  />
                </>
              )}
            </div>
          );
        })}
        <div>
          <Button size="sm" variant="outline" icon={Plus} onClick={() => set({ lines: [...form.lines, newLine(nextKey())] })}>
            {t("invoiceForm.lines.add")}
          </Button>
        </div>
        {exemptionNeeded([...form.before, ...keptLines(form)]) && (
          <ExemptionBlock basis={form.exemptionBasis} text={form.exemptionText} onBasis={(exemptionBasis) => set({ exemptionBasis })} onText={(exemptionText) => set({ exemptionText })} />
        )}
      </div>
    </SectionCard>
  );

  const side = (
    <>
      <TotalsCard title={t("invoiceCorrection.totalsTitle")} currency={form.currency} totals={totals.totals} calculating={totals.calculating} error={totals.error} />
      <p className="text-xs text-muted">{t("invoiceCorrection.totalsHint")}</p>
      <ProblemsList lead={t("invoiceForm.problemsLead")} items={problems.map((p) => t(`invoiceCorrection.problems.${p}`))} />
      {actions.notices.map((notice) => (
        <p key={notice} className="text-sm text-warning-fg">
          {t(`invoiceCorrection.${notice}`)}
        </p>
      ))}
      <div className="flex flex-wrap gap-2">
        <span title={t("invoiceCorrection.issueOnlineHint")}>
          <Button variant="primary" icon={Send} isLoading={issuing === "online"} disabled={!actions.online || issuing !== null || issueStored} onClick={() => void issue("online")}>
            {t("invoiceCorrection.issueOnline")}
          </Button>
        </span>
        <span title={t("invoiceCorrection.issueOfflineHint")}>
          <Button variant="outline" isLoading={issuing === "offline"} disabled={!actions.offline || issuing !== null || issueStored} onClick={() => void issue("offline")}>
            {t("invoiceCorrection.issueOffline")}
          </Button>
        </span>
        <Button variant="outline" icon={Eye} disabled={!draft} onClick={() => setPreview(true)}>
          {t("invoiceForm.previewButton")}
        </Button>
      </div>
      <FailureAlert failure={issueError} />
      {issueStored && (
        <div>
          <Button variant="outline" onClick={() => navigate("/faktury")}>
            {t("invoiceCorrection.toInvoices")}
          </Button>
        </div>
      )}
    </>
  );

  return (
    <EditorLayout
      header={
        <EditorHeader
          title={t("invoiceCorrection.title")}
          subtitle={t("invoiceCorrection.subtitle", { number: source.corrected.number })}
          backPage={t("invoiceCorrection.backPage", { number: source.corrected.number })}
          onBack={() => navigate(`/faktury/${encodeURIComponent(source.invoiceId)}`)}
        />
      }
      form={
        <>
          {data}
          {lines}
          <BuyerSection buyer={form.buyer} onChange={(buyer) => set({ buyer })} />
          <PaymentSection form={form} onChange={setForm} />
        </>
      }
      side={
        <>
          {side}
          {preview && draft && <PreviewDialog draft={draft} type={type} title={t("invoiceCorrection.previewTitle")} onClose={() => setPreview(false)} />}
        </>
      }
    />
  );
}

export function CorrectionScreen() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { invoiceId = "" } = useParams();
  const fetched = useKeyedFetch(invoiceId, getInvoiceCorrectionSource);
  const { sellers } = useInvoiceSellers();
  if (fetched.value) return <CorrectionEditor key={invoiceId} source={fetched.value} sellers={sellers} />;
  return (
    <div className="flex flex-col gap-4 p-6">
      <EditorHeader title={t("invoiceCorrection.title")} backPage={t("nav.invoices")} onBack={() => navigate(`/faktury/${encodeURIComponent(invoiceId)}`)} />
      <Centered>
        {fetched.error !== undefined ? (
          <>
            <FailureAlert failure={fetched.error} />
            <Button onClick={() => navigate(`/faktury/${encodeURIComponent(invoiceId)}`)}>{t("invoiceCorrection.backToInvoice")}</Button>
          </>
        ) : (
          <Loader2 size={24} className="animate-spin" aria-label={t("invoiceForm.loading")} />
        )}
      </Centered>
    </div>
  );
}

export default CorrectionScreen;
