// An invoice preview document drawn as a printed invoice: header, parties, correction, lines,
// tax summary, payment and notes. It only displays; the one action is opening a payment link.
import type { ReactNode } from "react";
import { ExternalLink } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { currentLocale } from "../../i18n";
import { formatDecimalMoney, formatDecimalText, type DecimalMoney } from "../../lib/money";
import { openExternal } from "../../shell/appearance";
import type { Fa3PreviewPart, InvoicePreview, InvoiceType, PefDocumentState, PefLineTax, PefQuantity, PefReadingValue, PefTax, PefTaxCategory, PefTaxTotal, PefUtility, PreviewLine, PreviewParty, PreviewPayment, PreviewSettlement, RrPreviewPart, TextItem } from "./api";
import { formatDay, rateText, vatRowName } from "./documentFormat";

const DASH = "—";

function useFormatters() {
  const { t } = useTranslation();
  const locale = currentLocale();
  return {
    t,
    amount: (m: DecimalMoney | null | undefined) => (m ? formatDecimalMoney(m, locale) : DASH),
    decimal: (v: string | null | undefined, min = 0) => (v ? formatDecimalText(v, locale, min) : DASH),
    day: (v: string | null | undefined) => (v ? formatDay(v, locale) : DASH),
    rate: (v: string | null | undefined) => (v ? rateText(v, (k) => t(`invoiceDetails.paper.rateNames.${k}`), locale) : DASH),
    text: (item: TextItem) => (item.kind === "key" ? t(item.key, item.params ?? {}) : item.text),
  };
}

function Section(props: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2 border-t border-paper-line pt-4">
      <h3 className="text-xs font-semibold tracking-wide text-ink-muted uppercase">{props.title}</h3>
      {props.children}
    </section>
  );
}

function Row(props: { label: string; value: ReactNode; strong?: boolean }) {
  return (
    <div className={`flex justify-between gap-4 text-sm ${props.strong ? "font-bold text-ink" : ""}`}>
      <dt className={props.strong ? "" : "text-ink-muted"}>{props.label}</dt>
      <dd className="text-right tabular-nums text-ink">{props.value}</dd>
    </div>
  );
}

function Party(props: { title: string; party: PreviewParty | null; chip?: string }) {
  const { t, text } = useFormatters();
  const p = props.party;
  const id = p?.taxId;
  return (
    <div className="flex min-w-0 flex-col gap-1 text-sm">
      <p className="flex items-center gap-2 text-xs font-semibold tracking-wide text-ink-muted uppercase">
        {props.title}
        {props.chip && <span className="rounded-full bg-paper-line px-2 py-0.5 text-[11px] normal-case text-ink">{props.chip}</span>}
      </p>
      <p className="font-semibold text-ink">{p?.name ?? DASH}</p>
      <p className="text-ink">
        {id && id.kind !== "none" && id.value ? `${t(`invoiceDetails.paper.taxIdKinds.${id.kind}`)}: ${id.value}` : t("invoiceDetails.paper.noTaxId")}
      </p>
      {p?.address.map((line, i) => (
        <p key={i} className="text-ink">
          {line}
        </p>
      ))}
      {p && p.correspondenceAddress.length > 0 && (
        <p className="text-ink">
          <span className="text-ink-muted">{t("invoiceDetails.paper.correspondence")}: </span>
          {p.correspondenceAddress.join(", ")}
        </p>
      )}
      {p && [...p.email, ...p.phone].length > 0 && <p className="text-ink">{[...p.email, ...p.phone].join(" · ")}</p>}
      {p?.customerNumber && <p className="text-ink">{`${t("invoiceDetails.paper.customerNumber")}: ${p.customerNumber}`}</p>}
      {p?.extra.map((e, i) => (
        <p key={i} className="text-ink">{`${text(e.label)}: ${e.value}`}</p>
      ))}
    </div>
  );
}

function Header(props: { doc: InvoicePreview; type: InvoiceType }) {
  const f = useFormatters();
  const { doc } = props;
  const fa3 = doc.fa3;
  return (
    <header className="flex flex-wrap items-start justify-between gap-4">
      <div>
        <p className="text-xs font-semibold tracking-wide text-ink-muted uppercase">{f.t(`invoices.type.${props.type}`)}</p>
        <h2 className="text-xl font-bold text-ink">{doc.number}</h2>
      </div>
      <dl className="flex min-w-64 flex-col gap-0.5">
        <Row label={f.t("invoiceDetails.paper.issueDate")} value={f.day(doc.issueDate)} />
        {doc.issuePlace && <Row label={f.t("invoiceDetails.paper.issuePlace")} value={doc.issuePlace} />}
        {fa3?.supply.date && <Row label={f.t("invoiceDetails.paper.supplyDate")} value={f.day(fa3.supply.date)} />}
        {fa3?.supply.period && (
          <Row
            label={f.t("invoiceDetails.paper.supplyPeriod")}
            value={f.t("invoiceDetails.paper.range", { from: f.day(fa3.supply.period.from), to: f.day(fa3.supply.period.to) })}
          />
        )}
        {doc.format === "FA_RR" && doc.rr?.acquisitionDate && (
          <Row label={f.t("invoiceDetails.paper.acquisitionDate")} value={f.day(doc.rr.acquisitionDate)} />
        )}
        {doc.pef && <PefHeaderRows doc={doc} />}
        <Row label={f.t("invoiceDetails.paper.currency")} value={doc.currency} />
      </dl>
    </header>
  );
}

function PefHeaderRows(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const pef = props.doc.pef!;
  const due = props.doc.payment?.dueDates.find((d) => d.date)?.date;
  return (
    <>
      {due && <Row label={f.t("invoiceDetails.paper.dueDate")} value={f.day(due)} />}
      {pef.taxPointDate && <Row label={f.t("invoiceDetails.paper.taxPoint")} value={f.day(pef.taxPointDate)} />}
      {pef.periods
        .filter((p) => p.from || p.to)
        .map((p, i) => (
          <Row key={i} label={f.t("invoiceDetails.paper.period")} value={f.t("invoiceDetails.paper.range", { from: f.day(p.from), to: f.day(p.to) })} />
        ))}
    </>
  );
}

function Parties(props: { doc: InvoicePreview }) {
  const { t } = useFormatters();
  const { doc } = props;
  return (
    <>
      <div className="grid gap-4 sm:grid-cols-2">
        <Party title={t(doc.format === "FA_RR" ? "invoiceDetails.paper.rrSeller" : "invoiceDetails.paper.seller")} party={doc.seller} />
        <Party title={t("invoiceDetails.paper.buyer")} party={doc.buyer} chip={doc.issuer === "buyer" ? t("invoiceDetails.paper.issuerChip") : undefined} />
      </div>
      {doc.otherParties.length > 0 && (
        <Section title={t("invoiceDetails.paper.otherParties")}>
          <div className="grid gap-4 sm:grid-cols-2">
            {doc.otherParties.map((o, i) => {
              const role = o.role === "other" ? (o.roleText ?? t("invoiceDetails.paper.roles.other")) : t(`invoiceDetails.paper.roles.${o.role}`);
              const named = o.role !== "other" && o.roleText ? `${role} (${o.roleText})` : role;
              const title = o.share ? `${named} · ${t("invoiceDetails.paper.share", { value: o.share })}` : named;
              return <Party key={i} title={title} party={o.party} />;
            })}
          </div>
        </Section>
      )}
    </>
  );
}

function Correction(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const { doc } = props;
  const rr = doc.rr?.correction;
  const c: Fa3PreviewPart["correction"] = doc.fa3?.correction ??
    (rr ? { ...rr, period: null, total: null, before: { seller: rr.before.seller, buyers: rr.before.buyer ? [rr.before.buyer] : [] } } : null);
  if (!c) return doc.pef?.correction ? <PefCorrectionSection doc={doc} /> : null;
  return (
    <Section title={f.t("invoiceDetails.paper.correction.title")}>
      <dl className="flex flex-col gap-0.5">
        {c.reason && <Row label={f.t("invoiceDetails.paper.correction.reason")} value={c.reason} />}
        {c.effect !== null && <Row label={f.t("invoiceDetails.paper.correction.effect")} value={f.t(`invoiceDetails.paper.correction.effects.${c.effect}`)} />}
        {c.period && <Row label={f.t("invoiceDetails.paper.correction.period")} value={c.period} />}
        {c.total && <Row label={f.t("invoiceDetails.paper.correction.total")} value={f.amount(c.total)} />}
      </dl>
      {c.corrected.length > 0 && (
        <div className="text-sm">
          <p className="text-ink-muted">{f.t("invoiceDetails.paper.correction.corrected")}</p>
          <ul>
            {c.corrected.map((r, i) => (
              <li key={i} className="text-ink">
                {f.t("invoiceDetails.paper.correction.correctedItem", { number: r.number, date: f.day(r.issueDate) })}
                {" · "}
                {r.ksef === null || r.ksef === "outsideKsef"
                  ? f.t("invoiceDetails.paper.correction.outsideKsef")
                  : f.t("invoiceDetails.paper.correction.ksef", { number: r.ksef })}
              </li>
            ))}
          </ul>
        </div>
      )}
      {c.before && (c.before.seller || c.before.buyers.length > 0) && (
        <div className="grid gap-4 sm:grid-cols-2">
          {c.before.seller && <Party title={f.t("invoiceDetails.paper.correction.sellerBefore")} party={c.before.seller} />}
          {c.before.buyers.map((b, i) => (
            <Party key={i} title={f.t("invoiceDetails.paper.correction.buyerBefore")} party={b} />
          ))}
        </div>
      )}
    </Section>
  );
}

/** One state of a corrected PEF document: its dates, parties, lines and amount to pay. */
function PefSnapshot(props: { title: string; state: PefDocumentState }) {
  const f = useFormatters();
  const s = props.state;
  const C = (key: string) => f.t(`invoiceDetails.paper.correction.${key}`);
  const party = (p: PreviewParty | null) => (p ? [p.name, p.taxId?.value].filter(Boolean).join(" · ") || DASH : null);
  return (
    <div className="flex min-w-0 flex-col gap-1 text-sm">
      <p className="text-xs font-semibold tracking-wide text-ink-muted uppercase">{props.title}</p>
      <dl className="flex flex-col gap-0.5">
        {s.number && <Row label={C("number")} value={s.number} />}
        {s.issueDate && <Row label={f.t("invoiceDetails.paper.issueDate")} value={f.day(s.issueDate)} />}
        {s.dueDate && <Row label={f.t("invoiceDetails.paper.dueDate")} value={f.day(s.dueDate)} />}
        {s.taxPointDate && <Row label={f.t("invoiceDetails.paper.taxPoint")} value={f.day(s.taxPointDate)} />}
        {s.period && (s.period.from || s.period.to) && (
          <Row label={f.t("invoiceDetails.paper.period")} value={f.t("invoiceDetails.paper.range", { from: f.day(s.period.from), to: f.day(s.period.to) })} />
        )}
        {s.seller && <Row label={f.t("invoiceDetails.paper.seller")} value={party(s.seller)} />}
        {s.buyer && <Row label={f.t("invoiceDetails.paper.buyer")} value={party(s.buyer)} />}
      </dl>
      {s.lines.length > 0 && (
        <table className="w-full text-sm">
          <thead className="border-b border-paper-line text-xs text-ink-muted">
            <tr>
              <th className="px-2 py-1 text-left font-semibold">{f.t("invoiceDetails.paper.lines.name")}</th>
              <th className="px-2 py-1 text-right font-semibold">{f.t("invoiceDetails.paper.lines.quantity")}</th>
              <th className="px-2 py-1 text-right font-semibold">{f.t("invoiceDetails.paper.lines.value")}</th>
            </tr>
          </thead>
          <tbody>
            {s.lines.map((l, i) => (
              <tr key={i} className="border-b border-paper-line">
                <td className="px-2 py-1 text-ink">{l.name || DASH}</td>
                <td className="px-2 py-1 text-right tabular-nums">{f.decimal(l.quantity)}</td>
                <td className="px-2 py-1 text-right tabular-nums">{f.amount(l.value)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {s.tax && (
        <dl>
          <Row strong label={f.t("invoiceDetails.paper.summary.payable")} value={f.amount(s.tax.monetary.payable)} />
        </dl>
      )}
    </div>
  );
}

/** A PEF correction: the corrected documents, the states before and after, and the difference. */
function PefCorrectionSection(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const c = props.doc.pef!.correction!;
  if (c.corrected.length === 0 && !c.before && !c.after && !c.delta) return null;
  const C = (key: string) => f.t(`invoiceDetails.paper.correction.${key}`);
  return (
    <Section title={C("title")}>
      {c.corrected.length > 0 && (
        <div className="text-sm">
          <p className="text-ink-muted">{C("corrected")}</p>
          <ul>
            {c.corrected.map((r, i) => (
              <li key={i} className="text-ink">
                {f.t("invoiceDetails.paper.correction.correctedItem", { number: r.number ?? r.uuid ?? DASH, date: f.day(r.issueDate) })}
              </li>
            ))}
          </ul>
        </div>
      )}
      {(c.before || c.after) && (
        <div className="grid gap-4 sm:grid-cols-2">
          {c.before && <PefSnapshot title={C("before")} state={c.before} />}
          {c.after && <PefSnapshot title={C("after")} state={c.after} />}
        </div>
      )}
      {c.delta && (
        <div className="flex flex-col gap-1">
          <p className="text-sm font-semibold text-ink">{C("difference")}</p>
          <PefTaxBlock tax={c.delta} />
        </div>
      )}
    </Section>
  );
}

const NUM_CELL = "px-2 py-1.5 text-right tabular-nums";

/** The lines section: its column titles (numeric ones right-aligned) over the rows, or the empty note. */
function LinesSection(props: { empty: boolean; columns: { title: string; numeric?: boolean }[]; children: ReactNode }) {
  const { t } = useFormatters();
  const head = "px-2 py-1.5 text-xs font-semibold text-ink-muted";
  return (
    <Section title={t("invoiceDetails.paper.lines.title")}>
      {props.empty ? (
        <p className="text-sm text-ink-muted">{t("invoiceDetails.paper.lines.empty")}</p>
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm">
            <thead className="border-b border-paper-line">
              <tr>
                {props.columns.map((c) => (
                  <th key={c.title} className={`${head} ${c.numeric ? "text-right" : "text-left"}`}>
                    {c.title}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>{props.children}</tbody>
          </table>
        </div>
      )}
    </Section>
  );
}

/** A line's "before correction" chip and its dimmed row. */
const beforeRow = (before: boolean) => `border-b border-paper-line align-top ${before ? "bg-paper-line/40 text-ink-muted" : ""}`;
function BeforeChip() {
  const { t } = useFormatters();
  return <span className="mr-2 rounded-full bg-paper-line px-2 py-0.5 text-[11px] text-ink">{t("invoiceDetails.paper.lines.beforeChip")}</span>;
}

function Lines(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const { doc } = props;
  // Entry i belongs to line i: line numbers may repeat (and sub-lines have none of their own).
  const tax = doc.fa3?.lineTax ?? [];
  const { price: priceTitle, value: valueTitle } = basisTitles(doc.lines);
  const hasDiscount = tax.some((l) => l.discount);
  const hasRate = tax.some((l) => l.rate || l.ossRate);
  const hasVat = tax.some((l) => l.vat);
  const L = (key: string) => f.t(`invoiceDetails.paper.lines.${key}`);
  const columns = [
    { title: L("no") },
    { title: L("name") },
    { title: L("unit") },
    { title: L("quantity"), numeric: true },
    { title: L(priceTitle), numeric: true },
    ...(hasDiscount ? [{ title: L("discount"), numeric: true }] : []),
    { title: L(valueTitle), numeric: true },
    ...(hasRate ? [{ title: L("rate"), numeric: true }] : []),
    ...(hasVat ? [{ title: L("vat"), numeric: true }] : []),
  ];
  return (
    <LinesSection empty={doc.lines.length === 0} columns={columns}>
      {doc.lines.map((line, i) => {
        const lt: Fa3PreviewPart["lineTax"][number] | undefined = tax[i];
        const details: string[] = [];
        if (lt) {
          for (const c of lt.codes) details.push(`${L(`codes.${c.kind}`)}: ${c.value}`);
          if (lt.gtu) details.push(lt.gtu);
          if (lt.procedure) details.push(`${L("procedure")}: ${lt.procedure}`);
          if (lt.annex15) details.push(L("annex15"));
          if (lt.excise) details.push(`${L("excise")}: ${f.amount(lt.excise)}`);
          if (lt.supplyDate) details.push(`${L("supplyDate")}: ${f.day(lt.supplyDate)}`);
          if (lt.exchangeRate) details.push(`${L("exchangeRate")}: ${f.decimal(lt.exchangeRate)}`);
        }
        return (
          <tr key={i} className={beforeRow(line.before)}>
            <td className="px-2 py-1.5 text-ink-muted">{line.no}</td>
            <td className="px-2 py-1.5 text-ink">
              {line.before && <BeforeChip />}
              {line.name}
              {details.length > 0 && <span className="block text-xs text-ink-muted">{details.join(" · ")}</span>}
            </td>
            <td className="px-2 py-1.5 text-ink">{line.unit ?? DASH}</td>
            <td className={NUM_CELL}>{f.decimal(line.quantity)}</td>
            <td className={NUM_CELL}>{f.amount(line.unitPrice)}</td>
            {hasDiscount && <td className={NUM_CELL}>{f.amount(lt?.discount)}</td>}
            <td className={NUM_CELL}>{f.amount(line.value)}</td>
            {hasRate && <td className={NUM_CELL}>{lt?.ossRate ? `${f.decimal(lt.ossRate)}%` : f.rate(lt?.rate)}</td>}
            {hasVat && <td className={NUM_CELL}>{f.amount(lt?.vat)}</td>}
          </tr>
        );
      })}
    </LinesSection>
  );
}

/** The value column's title by the lines' common basis. */
function basisTitles(lines: readonly PreviewLine[]) {
  const bases = new Set(lines.map((l) => l.basis));
  const basis = bases.size === 1 ? [...bases][0] : null;
  return {
    price: basis === "net" ? "priceNet" : basis === "gross" ? "priceGross" : "price",
    value: basis === "net" ? "valueNet" : basis === "gross" ? "valueGross" : "value",
  };
}

function PefLines(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const { doc } = props;
  // Entry i belongs to line i, whatever their numbers.
  const extras = doc.pef?.lineTax ?? [];
  const titles = basisTitles(doc.lines);
  const hasAllowances = extras.some((l) => l.allowanceCharges.length > 0);
  const L = (key: string) => f.t(`invoiceDetails.paper.lines.${key}`);
  const columns = [
    { title: L("no") },
    { title: L("name") },
    { title: L("quantity"), numeric: true },
    { title: L("price"), numeric: true },
    ...(hasAllowances ? [{ title: L("allowanceCharges"), numeric: true }] : []),
    { title: L(titles.value), numeric: true },
    { title: L("category") },
    { title: L("tax"), numeric: true },
  ];
  return (
    <LinesSection empty={doc.lines.length === 0} columns={columns}>
      {doc.lines.map((line, i) => {
        const x: PefLineTax | undefined = extras[i];
        const details = [
          ...(x?.ids ?? []).map((id) => `${L(`ids.${id.kind}`)}: ${id.value}`),
          ...(x?.classifications ?? []).map((c) => `${L("classification")}: ${c}`),
          ...(x?.origin ? [`${L("origin")}: ${x.origin}`] : []),
          ...(x?.properties ?? []).map((p) => (p.value ? `${p.name}: ${p.value}` : p.name)),
        ];
        return (
          <tr key={i} className={beforeRow(line.before)}>
            <td className="px-2 py-1.5 text-ink-muted">{line.no}</td>
            <td className="px-2 py-1.5 text-ink">
              {line.before && <BeforeChip />}
              {line.name}
              {x?.description.map((d, n) => (
                <span key={n} className="block text-xs text-ink">
                  {d}
                </span>
              ))}
              {details.length > 0 && <span className="block text-xs text-ink-muted">{details.join(" · ")}</span>}
            </td>
            <td className={NUM_CELL}>{line.quantity ? [f.decimal(line.quantity), line.unit].filter(Boolean).join(" ") : DASH}</td>
            <td className={NUM_CELL}>{f.amount(line.unitPrice)}</td>
            {hasAllowances && (
              <td className={NUM_CELL}>
                {x?.allowanceCharges.map((a, n) => (
                  <span key={n} className="block" title={a.reason ?? undefined}>
                    {`${a.charge ? "+" : "−"}${f.amount(a.amount)}`}
                  </span>
                ))}
              </td>
            )}
            <td className={NUM_CELL}>{f.amount(line.value)}</td>
            <td className="px-2 py-1.5 text-ink">
              {x && x.categories.length > 0 ? x.categories.map((c) => [c.id, c.percent ? `${f.decimal(c.percent)}%` : null].filter(Boolean).join(" ")).join(", ") : DASH}
            </td>
            <td className={NUM_CELL}>{f.amount(x?.tax)}</td>
          </tr>
        );
      })}
    </LinesSection>
  );
}

function RrLines(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const { doc } = props;
  // Entry i belongs to line i: a farmer's invoice may number two lines alike.
  const refunds = doc.rr?.lineRefund ?? [];
  const L = (key: string) => f.t(`invoiceDetails.paper.${key}`);
  const columns = [
    { title: L("lines.no") },
    { title: L("lines.name") },
    { title: L("lines.unit") },
    { title: L("lines.quantity"), numeric: true },
    { title: L("rr.quality") },
    { title: L("lines.price"), numeric: true },
    { title: L("rr.valueWithout"), numeric: true },
    { title: L("rr.rate"), numeric: true },
    { title: L("rr.refund"), numeric: true },
    { title: L("rr.valueWith"), numeric: true },
  ];
  return (
    <LinesSection empty={doc.lines.length === 0} columns={columns}>
      {doc.lines.map((line, i) => {
        const r: RrPreviewPart["lineRefund"][number] | undefined = refunds[i];
        const details = [
          ...(r?.codes ?? []).map((c) => `${L(`lines.codes.${c.kind}`)}: ${c.value}`),
          ...(r?.acquisitionDate ? [`${L("acquisitionDate")}: ${f.day(r.acquisitionDate)}`] : []),
          ...(r?.exchangeRate ? [`${L("lines.exchangeRate")}: ${f.decimal(r.exchangeRate)}`] : []),
        ];
        return (
          <tr key={i} className={beforeRow(line.before)}>
            <td className="px-2 py-1.5 text-ink-muted">{line.no}</td>
            <td className="px-2 py-1.5 text-ink">
              {line.before && <BeforeChip />}
              {line.name}
              {details.length > 0 && <span className="block text-xs text-ink-muted">{details.join(" · ")}</span>}
            </td>
            <td className="px-2 py-1.5 text-ink">{line.unit ?? DASH}</td>
            <td className={NUM_CELL}>{f.decimal(line.quantity)}</td>
            <td className="px-2 py-1.5 text-ink">{r?.quality ?? DASH}</td>
            <td className={NUM_CELL}>{f.amount(line.unitPrice)}</td>
            <td className={NUM_CELL}>{f.amount(line.value)}</td>
            <td className={NUM_CELL}>{r ? `${f.decimal(r.rate)}%` : DASH}</td>
            <td className={NUM_CELL}>{f.amount(r?.refund)}</td>
            <td className={NUM_CELL}>{f.amount(r?.valueWithRefund)}</td>
          </tr>
        );
      })}
    </LinesSection>
  );
}

function RrSummary(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const rr = props.doc.rr;
  if (!rr) return null;
  const pln = (m: DecimalMoney | null) => (m ? ` · ${f.t("invoiceDetails.paper.rr.inPln", { amount: f.amount(m) })}` : "");
  const t = rr.totals;
  return (
    <Section title={f.t("invoiceDetails.paper.rr.title")}>
      <dl className="flex flex-col gap-0.5">
        <Row label={f.t("invoiceDetails.paper.rr.acquired")} value={`${f.amount(t.acquired)}${pln(t.acquiredPln)}`} />
        <Row label={f.t("invoiceDetails.paper.rr.refundTotal")} value={`${f.amount(t.refund)}${pln(t.refundPln)}`} />
        <Row strong label={f.t("invoiceDetails.paper.rr.total")} value={`${f.amount(t.total)}${pln(t.totalPln)}`} />
      </dl>
      {t.inWords && <p className="text-sm text-ink">{`${f.t("invoiceDetails.paper.rr.inWords")}: ${t.inWords}`}</p>}
      {rr.settlement && <Settlement settlement={rr.settlement} />}
      {rr.paymentDocuments.length > 0 && (
        <div className="text-sm">
          <p className="text-ink-muted">{f.t("invoiceDetails.paper.rr.paymentDocuments")}</p>
          {rr.paymentDocuments.map((d, i) => (
            <p key={i} className="text-ink">{`${d.number} · ${f.day(d.date)}`}</p>
          ))}
        </div>
      )}
    </Section>
  );
}

function PefTaxTable(props: { total: PefTaxTotal }) {
  const f = useFormatters();
  const { total } = props;
  const inclusive = total.inclusive !== null || total.subtotals.some((s) => s.inclusive);
  const P = (key: string) => f.t(`invoiceDetails.paper.pef.${key}`);
  const cell = "px-2 py-1 text-right tabular-nums";
  const category = (c: PefTaxCategory) =>
    [
      [c.id, c.percent ? `${f.decimal(c.percent)}%` : null].filter(Boolean).join(" "),
      c.exemptionReason || c.exemptionCode
        ? `${P("exemption")}: ${[c.exemptionReason, c.exemptionCode ? `(${c.exemptionCode})` : null].filter(Boolean).join(" ")}`
        : null,
    ]
      .filter(Boolean)
      .join(" · ");
  return (
    <table className="w-full text-sm">
      <thead className="border-b border-paper-line text-xs text-ink-muted">
        <tr>
          <th className="px-2 py-1 text-left font-semibold">{P("category")}</th>
          <th className="px-2 py-1 text-right font-semibold">{P("taxable")}</th>
          <th className="px-2 py-1 text-right font-semibold">{P("tax")}</th>
          {inclusive && <th className="px-2 py-1 text-right font-semibold">{P("inclusive")}</th>}
        </tr>
      </thead>
      <tbody>
        {total.subtotals.map((s, i) => (
          <tr key={i} className="border-b border-paper-line">
            <td className="px-2 py-1 text-ink">{category(s.category) || DASH}</td>
            <td className={cell}>{f.amount(s.taxable)}</td>
            <td className={cell}>{f.amount(s.tax)}</td>
            {inclusive && <td className={cell}>{f.amount(s.inclusive)}</td>}
          </tr>
        ))}
        <tr className="font-semibold">
          <td className="px-2 py-1 text-ink">{P("subtotal")}</td>
          <td className={cell} />
          <td className={cell}>{f.amount(total.tax)}</td>
          {inclusive && <td className={cell}>{f.amount(total.inclusive)}</td>}
        </tr>
      </tbody>
    </table>
  );
}

/** A PEF tax block: the totals by category, withholding, document allowances and charges, prepayments and the monetary rows. */
function PefTaxBlock(props: { tax: PefTax }) {
  const f = useFormatters();
  const { tax } = props;
  const P = (key: string) => f.t(`invoiceDetails.paper.pef.${key}`);
  const m = tax.monetary;
  const monetary = (["lineExtension", "taxExclusive", "taxInclusive", "allowanceTotal", "chargeTotal", "prepaid", "payableRounding"] as const).filter(
    (k) => m[k],
  );
  return (
    <>
      {tax.totals.map((total, i) => (
        <PefTaxTable key={i} total={total} />
      ))}
      {tax.withholding.length > 0 && (
        <div className="flex flex-col gap-1">
          <p className="text-sm font-semibold text-ink">{P("withholding")}</p>
          {tax.withholding.map((total, i) => (
            <PefTaxTable key={i} total={total} />
          ))}
        </div>
      )}
      {tax.allowanceCharges.length > 0 && (
        <dl className="flex flex-col gap-0.5">
          <p className="text-sm font-semibold text-ink">{P("allowanceCharges")}</p>
          {tax.allowanceCharges.map((a, i) => {
            const label = [
              `${P(a.charge ? "charge" : "allowance")}${a.reason ? ` — ${a.reason}` : ""}${a.reasonCode ? ` (${a.reasonCode})` : ""}`,
              a.baseAmount ? `${P("base")}: ${f.amount(a.baseAmount)}` : null,
              a.multiplier ? `${P("multiplier")}: ${f.decimal(a.multiplier)}` : null,
            ]
              .filter(Boolean)
              .join(" · ");
            return <Row key={i} label={label} value={`${a.charge ? "+" : "−"}${f.amount(a.amount)}`} />;
          })}
        </dl>
      )}
      {tax.prepaid.length > 0 && (
        <dl className="flex flex-col gap-0.5">
          <p className="text-sm font-semibold text-ink">{P("prepaidTitle")}</p>
          {tax.prepaid.map((p, i) => (
            <Row key={i} label={[f.day(p.date), p.id].filter((v) => v && v !== DASH).join(" · ") || DASH} value={f.amount(p.amount)} />
          ))}
        </dl>
      )}
      {tax.taxCurrency && <p className="text-sm text-ink">{`${P("taxCurrency")}: ${tax.taxCurrency}`}</p>}
      {tax.exchangeRate && <p className="text-sm text-ink">{`${P("rate")}: ${f.decimal(tax.exchangeRate, 4)}`}</p>}
      <dl className="flex flex-col gap-0.5">
        {monetary.map((k) => (
          <Row key={k} label={P(`monetary.${k}`)} value={f.amount(m[k])} />
        ))}
        <Row strong label={f.t("invoiceDetails.paper.summary.payable")} value={f.amount(m.payable)} />
      </dl>
    </>
  );
}

function quantityText(q: PefQuantity, decimal: (v: string) => string): string {
  return [decimal(q.value), q.unit].filter(Boolean).join(" ");
}

function PefGrossViewBlock(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const view = props.doc.pef?.grossView;
  if (!view) return null;
  const P = (key: string) => f.t(`invoiceDetails.paper.pef.${key}`);
  const L = (key: string) => f.t(`invoiceDetails.paper.lines.${key}`);
  const cell = "px-2 py-1 text-right tabular-nums";
  return (
    <div className="flex flex-col gap-1">
      <p className="text-sm font-semibold text-ink">
        {P("grossView")}
        {view.method && <span className="font-normal text-ink-muted">{` · ${P("grossMethod")}: ${view.method}`}</span>}
      </p>
      {view.lines.length > 0 && (
        <table className="w-full text-sm">
          <thead className="border-b border-paper-line text-xs text-ink-muted">
            <tr>
              <th className="px-2 py-1 text-left font-semibold">{L("no")}</th>
              <th className="px-2 py-1 text-left font-semibold">{L("name")}</th>
              <th className="px-2 py-1 text-right font-semibold">{L("quantity")}</th>
              <th className="px-2 py-1 text-right font-semibold">{L("valueGross")}</th>
            </tr>
          </thead>
          <tbody>
            {view.lines.map((l, i) => (
              <tr key={i} className="border-b border-paper-line">
                <td className="px-2 py-1 text-ink-muted">{l.no}</td>
                <td className="px-2 py-1 text-ink">{l.name || DASH}</td>
                <td className={cell}>{l.quantity ? [f.decimal(l.quantity), l.unit].filter(Boolean).join(" ") : DASH}</td>
                <td className={cell}>{f.amount(l.value)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {view.tax && <PefTaxTable total={view.tax} />}
    </div>
  );
}

function PefUtilities(props: { utilities: PefUtility[] }) {
  const f = useFormatters();
  if (props.utilities.length === 0) return null;
  const P = (key: string, params?: Record<string, unknown>) => f.t(`invoiceDetails.paper.pef.${key}`, params ?? {});
  const reading = (r: PefReadingValue) => [quantityText(r.quantity, f.decimal), f.day(r.date), r.method].filter(Boolean).join(" · ");
  const head = "px-2 py-1 font-semibold";
  return (
    <div className="flex flex-col gap-2">
      <p className="text-sm font-semibold text-ink">{P("utilities")}</p>
      {props.utilities.map((u, i) => (
        <div key={i} className="flex flex-col gap-1 text-sm">
          <p className="text-ink">
            <span className="text-ink-muted">{`${P("utility")}: `}</span>
            {[u.id, u.description].filter(Boolean).join(" · ")}
          </p>
          {u.address.length > 0 && <p className="text-ink">{u.address.join(", ")}</p>}
          {u.meters.map((m, n) => (
            <div key={n} className="flex flex-col gap-0.5">
              <p className="text-ink">{P("meter", { number: m.number })}</p>
              <table className="w-full text-sm">
                <thead className="border-b border-paper-line text-xs text-ink-muted">
                  <tr>
                    <th className={`${head} text-left`}>{P("readingType")}</th>
                    <th className={`${head} text-right`}>{P("previousReading")}</th>
                    <th className={`${head} text-right`}>{P("latestReading")}</th>
                    <th className={`${head} text-right`}>{P("correctedUsage")}</th>
                  </tr>
                </thead>
                <tbody>
                  {m.readings.map((r, k) => (
                    <tr key={k} className="border-b border-paper-line align-top">
                      <td className="px-2 py-1 text-ink">
                        {r.type ?? DASH}
                        {r.fuelMix.length > 0 && (
                          <span className="block text-xs text-ink-muted">
                            {`${P("fuelMix")}: ${r.fuelMix.map((x) => [x.name ?? x.code, x.percentage ? `${f.decimal(x.percentage)}%` : null].filter(Boolean).join(" ")).join(", ")}`}
                          </span>
                        )}
                      </td>
                      <td className="px-2 py-1 text-right tabular-nums">{reading(r.previous)}</td>
                      <td className="px-2 py-1 text-right tabular-nums">{reading(r.latest)}</td>
                      <td className="px-2 py-1 text-right tabular-nums">{r.corrected ? quantityText(r.corrected, f.decimal) : DASH}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

function PefSummary(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const pef = props.doc.pef;
  if (!pef) return null;
  return (
    <Section title={f.t("invoiceDetails.paper.summary.title")}>
      <PefTaxBlock tax={pef.tax} />
      <PefGrossViewBlock doc={props.doc} />
      <PefUtilities utilities={pef.utilities} />
    </Section>
  );
}

function Settlement(props: { settlement: PreviewSettlement }) {
  const f = useFormatters();
  const s = props.settlement;
  return (
    <div className="flex flex-col gap-0.5">
      <p className="text-sm font-semibold text-ink">{f.t("invoiceDetails.paper.settlement.title")}</p>
      {s.charges.map((c, i) => (
        <Row key={`c${i}`} label={`${f.t("invoiceDetails.paper.settlement.charges")}: ${c.reason}`} value={`+${f.amount(c.amount)}`} />
      ))}
      {s.chargesTotal && <Row label={f.t("invoiceDetails.paper.settlement.chargesTotal")} value={f.amount(s.chargesTotal)} />}
      {s.deductions.map((c, i) => (
        <Row key={`d${i}`} label={`${f.t("invoiceDetails.paper.settlement.deductions")}: ${c.reason}`} value={`−${f.amount(c.amount)}`} />
      ))}
      {s.deductionsTotal && <Row label={f.t("invoiceDetails.paper.settlement.deductionsTotal")} value={f.amount(s.deductionsTotal)} />}
      {s.toPay && <Row strong label={f.t("invoiceDetails.paper.settlement.toPay")} value={f.amount(s.toPay)} />}
      {s.toSettle && <Row strong label={f.t("invoiceDetails.paper.settlement.toSettle")} value={f.amount(s.toSettle)} />}
    </div>
  );
}

function Summary(props: { doc: InvoicePreview }) {
  const f = useFormatters();
  const { doc } = props;
  const fa3 = doc.fa3;
  const totals = (
    <dl className="flex flex-col gap-0.5">
      <Row strong={!doc.totals.payable} label={f.t("invoiceDetails.paper.summary.gross")} value={f.amount(doc.totals.gross)} />
      {doc.totals.payable && !fa3?.settlement && <Row strong label={f.t("invoiceDetails.paper.summary.payable")} value={f.amount(doc.totals.payable)} />}
    </dl>
  );
  if (!fa3) return <Section title={f.t("invoiceDetails.paper.summary.title")}>{totals}</Section>;
  const a = fa3.annotations;
  const flags = (["cashMethod", "selfBilling", "reverseCharge", "splitPayment", "simplifiedTriangular", "newTransport"] as const).filter((k) => a[k]);
  const annotations = [
    ...flags.map((k) => f.t(`invoiceDetails.paper.summary.${k}`)),
    ...a.margin.map((m) => f.t(`invoiceDetails.paper.summary.margin.${m}`)),
    ...(a.exemption ? [f.t(`invoiceDetails.paper.summary.exemption.${a.exemption.basis}`, { text: a.exemption.text })] : []),
  ];
  const lineRates = fa3.lineTax.map((l) => l.rate).filter((r): r is string => !!r);
  const anyPln = fa3.vat.rows.some((r) => r.vatPln);
  const cell = "px-2 py-1 text-right tabular-nums";
  return (
    <Section title={f.t("invoiceDetails.paper.summary.title")}>
      {annotations.length > 0 && (
        <div className="text-sm">
          <p className="text-ink-muted">{f.t("invoiceDetails.paper.summary.annotations")}</p>
          <ul className="list-disc pl-5 text-ink">
            {annotations.map((text, i) => (
              <li key={i}>{text}</li>
            ))}
          </ul>
        </div>
      )}
      {fa3.vat.rows.length > 0 && (
        <table className="w-full text-sm">
          <thead className="border-b border-paper-line text-xs text-ink-muted">
            <tr>
              <th className="px-2 py-1 text-left font-semibold">{f.t("invoiceDetails.paper.summary.rate")}</th>
              <th className="px-2 py-1 text-right font-semibold">{f.t("invoiceDetails.paper.summary.net")}</th>
              <th className="px-2 py-1 text-right font-semibold">{f.t("invoiceDetails.paper.summary.vat")}</th>
              {anyPln && <th className="px-2 py-1 text-right font-semibold">{f.t("invoiceDetails.paper.summary.vatPln")}</th>}
            </tr>
          </thead>
          <tbody>
            {fa3.vat.rows.map((r, i) => (
              <tr key={i} className="border-b border-paper-line">
                <td className="px-2 py-1 text-ink">
                  {vatRowName(r.group, lineRates, f.t, (rate) => f.t("invoiceDetails.paper.summary.vatRate", { rate: f.rate(rate) }))}
                </td>
                <td className={cell}>{f.amount(r.net)}</td>
                <td className={cell}>{f.amount(r.vat)}</td>
                {anyPln && <td className={cell}>{f.amount(r.vatPln)}</td>}
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {fa3.vat.exchangeRate && (
        <p className="text-sm text-ink">{`${f.t("invoiceDetails.paper.summary.exchangeRate")}: ${f.decimal(fa3.vat.exchangeRate, 4)}`}</p>
      )}
      {totals}
      {fa3.advances && (fa3.advances.received.length > 0 || fa3.advances.invoices.length > 0) && (
        <div className="flex flex-col gap-0.5 text-sm">
          <p className="font-semibold text-ink">{f.t("invoiceDetails.paper.summary.advances")}</p>
          {fa3.advances.received.map((r, i) => (
            <Row key={`r${i}`} label={`${f.t("invoiceDetails.paper.summary.advancesReceived")} ${f.day(r.date)}`} value={f.amount(r.amount)} />
          ))}
          {fa3.advances.invoices.map((r, i) => (
            <Row
              key={`i${i}`}
              label={`${f.t("invoiceDetails.paper.summary.advanceInvoices")}${r.number ? ` ${r.number}` : ""}`}
              value={r.ksef === "outsideKsef" ? f.t("invoiceDetails.paper.correction.outsideKsef") : f.t("invoiceDetails.paper.correction.ksef", { number: r.ksef })}
            />
          ))}
        </div>
      )}
      {fa3.settlement && <Settlement settlement={fa3.settlement} />}
    </Section>
  );
}

function Payment(props: { payment: PreviewPayment | null }) {
  const f = useFormatters();
  const p = props.payment;
  if (!p) return null;
  const method = [p.method ? f.t(`invoiceDetails.paper.payment.methods.${p.method}`) : null, p.methodText].filter(Boolean).join(" — ");
  const account = (a: PreviewPayment["accounts"][number]) =>
    [
      a.number,
      a.bank,
      a.swift ? `SWIFT: ${a.swift}` : null,
      a.description,
      a.ownBank ? f.t(`invoiceDetails.paper.payment.ownBank.${a.ownBank}`) : null,
    ]
      .filter(Boolean)
      .join(" · ");
  const link = p.link && /^https?:\/\//i.test(p.link) ? p.link : null;
  const rows: ReactNode[] = [];
  if (method) rows.push(<Row key="m" label={f.t("invoiceDetails.paper.payment.method")} value={method} />);
  if (p.paid) rows.push(<Row key="p" label={f.t("invoiceDetails.paper.payment.paid")} value={f.day(p.paid.date)} />);
  p.dueDates.forEach((d, i) => {
    const parts = [d.date ? f.day(d.date) : null, d.period ? f.t("invoiceDetails.paper.payment.duePeriod", { ...d.period }) : null].filter(Boolean);
    rows.push(<Row key={`d${i}`} label={f.t("invoiceDetails.paper.payment.due")} value={parts.join(" · ")} />);
  });
  if (p.discount) rows.push(<Row key="s" label={f.t("invoiceDetails.paper.payment.discount")} value={`${p.discount.terms} — ${p.discount.amount}`} />);
  if (p.ipKsef) rows.push(<Row key="k" label={f.t("invoiceDetails.paper.payment.ipKsef")} value={p.ipKsef} />);
  p.partial.forEach((part, i) =>
    rows.push(
      <Row
        key={`pp${i}`}
        label={f.t("invoiceDetails.paper.payment.partial")}
        value={[f.amount(part.amount), f.day(part.date), part.method ? f.t(`invoiceDetails.paper.payment.methods.${part.method}`) : part.methodText]
          .filter(Boolean)
          .join(" · ")}
      />,
    ),
  );
  if (p.partialSettled) rows.push(<p key="ps" className="text-sm text-ink">{f.t("invoiceDetails.paper.payment.settled")}</p>);
  p.terms.forEach((term, i) => rows.push(<Row key={`t${i}`} label={f.t("invoiceDetails.paper.payment.terms")} value={term} />));
  p.accounts.forEach((a, i) => rows.push(<Row key={`a${i}`} label={f.t("invoiceDetails.paper.payment.account")} value={account(a)} />));
  p.factorAccounts.forEach((a, i) => rows.push(<Row key={`f${i}`} label={f.t("invoiceDetails.paper.payment.factorAccount")} value={account(a)} />));
  if (rows.length === 0 && !link) return null;
  return (
    <Section title={f.t("invoiceDetails.paper.payment.title")}>
      <dl className="flex flex-col gap-0.5">{rows}</dl>
      {link && (
        <div>
          <Button size="sm" variant="outline" icon={ExternalLink} onClick={() => void openExternal(link)}>
            {f.t("invoiceDetails.paper.payment.link")}
          </Button>
        </div>
      )}
    </Section>
  );
}

function Notes(props: { doc: InvoicePreview }) {
  const { t } = useFormatters();
  const { doc } = props;
  if (doc.notes.length === 0 && doc.extraInfo.length === 0 && doc.registries.length === 0) return null;
  return (
    <Section title={t("invoiceDetails.paper.notes.title")}>
      {doc.notes.map((n, i) => (
        <p key={i} className="text-sm whitespace-pre-line text-ink">
          {n}
        </p>
      ))}
      {doc.extraInfo.length > 0 && (
        <div className="text-sm">
          <p className="text-ink-muted">{t("invoiceDetails.paper.notes.extraInfo")}</p>
          {doc.extraInfo.map((e, i) => (
            <p key={i} className="text-ink">
              {e.lineNo !== null && `${t("invoiceDetails.paper.notes.line", { no: e.lineNo })} · `}
              {`${e.key}: ${e.value}`}
            </p>
          ))}
        </div>
      )}
      {doc.registries.length > 0 && (
        <div className="text-sm">
          <p className="text-ink-muted">{t("invoiceDetails.paper.notes.registries")}</p>
          {doc.registries.map((r, i) => (
            <p key={i} className="text-ink">
              {[r.fullName, r.krs ? `KRS: ${r.krs}` : null, r.regon ? `REGON: ${r.regon}` : null, r.bdo ? `BDO: ${r.bdo}` : null].filter(Boolean).join(" · ")}
            </p>
          ))}
        </div>
      )}
    </Section>
  );
}

/** The document as printed; `type` names the invoice type in the header. */
export function InvoiceDocument(props: { document: InvoicePreview; type: InvoiceType }) {
  const { document: doc } = props;
  return (
    <article data-testid="invoice-document" className="flex flex-col gap-4 rounded-xl border border-paper-line bg-paper p-6 text-ink shadow-sm">
      <Header doc={doc} type={props.type} />
      <Parties doc={doc} />
      <Correction doc={doc} />
      {doc.format === "FA_RR" ? <RrLines doc={doc} /> : doc.format === "PEF" ? <PefLines doc={doc} /> : <Lines doc={doc} />}
      {doc.format === "FA_RR" ? <RrSummary doc={doc} /> : doc.format === "PEF" ? <PefSummary doc={doc} /> : <Summary doc={doc} />}
      <Payment payment={doc.payment} />
      <Notes doc={doc} />
    </article>
  );
}

