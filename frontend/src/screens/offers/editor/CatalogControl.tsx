// The "catalogProduct" control: the chosen catalogue product's card, the catalogue search with
// categories and pages, and the change proposal for the shown product.
import { useRef, useState } from "react";
import { AlertTriangle, ArrowRight, Package, RefreshCw, Search, Send, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../controls/Button";
import { useFormText } from "../../../controls/FormField";
import { SEARCH_MAX_LENGTH } from "../../../controls/fields";
import { currentLocale } from "../../../i18n";
import { assetUrl } from "../../../transport/transport";
import { proposeCatalogChange, searchCatalog, type CatalogProductCard, type CatalogProposalStatus, type CatalogSearchQuery, type CatalogSearchResult } from "./api";
import { splitEans } from "./form";

const PAGE = 8;
const input = "w-full rounded-lg border border-line bg-sunken px-3 text-sm text-strong outline-none focus:border-accent";

function ProductCard(props: { product: CatalogProductCard; linked?: boolean }) {
  const { t } = useTranslation();
  const p = props.product;
  return (
    <div className="flex gap-3">
      <div className="flex size-16 shrink-0 items-center justify-center overflow-hidden rounded border border-line bg-sunken">
        {p.imageUrl ? <img src={assetUrl(p.imageUrl)} alt="" className="size-full object-contain" /> : <Package size={24} className="text-faint" aria-hidden />}
      </div>
      <div className="flex min-w-0 flex-col gap-0.5 text-sm">
        <span className="font-medium text-strong">
          {p.name}
          {props.linked && <span className="ml-2 rounded bg-success/15 px-1.5 text-xs text-success-fg">{t("offerEditor.catalog.linked")}</span>}
          {p.unverified && (
            <span className="ml-2 rounded bg-warning/15 px-1.5 text-xs text-warning-fg" title={t("offerEditor.catalog.unverifiedHint")}>
              {t("offerEditor.catalog.unverified")}
            </span>
          )}
        </span>
        {(p.eans ?? []).length > 0 && (
          <span className="text-xs text-muted">
            {t("offerEditor.catalog.eans")}: {(p.eans ?? []).join(", ")}
          </span>
        )}
        {p.category && <span className="text-xs text-faint">{p.category}</span>}
      </div>
    </div>
  );
}

function ProposalState(props: { status: CatalogProposalStatus }) {
  const { t } = useTranslation();
  const formText = useFormText();
  const s = props.status;
  const date = new Date(s.createdAt);
  return (
    <div className="flex flex-col gap-0.5 rounded-lg border border-line p-2 text-sm" data-testid="proposal-status">
      <span className="text-strong">
        {t(`offerEditor.catalog.proposal.${s.state}`)} · {Number.isNaN(date.getTime()) ? s.createdAt : date.toLocaleString(currentLocale())}
      </span>
      {(s.reasons ?? []).map((r, i) => (
        <span key={i} className="text-xs text-muted">
          {formText(r.subject)}
          {r.reason ? `: ${r.reason}` : ""}
        </span>
      ))}
    </div>
  );
}

function ProposalForm(props: { offerId: number; product: CatalogProductCard; disabled?: boolean; onSent: (status: CatalogProposalStatus) => void; onFailure: (failure: unknown) => void }) {
  const { t } = useTranslation();
  const p = props.product;
  const differences = p.differences ?? [];
  const [name, setName] = useState(p.name);
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => new Set(differences.map((d) => d.parameterId)));
  const [eans, setEans] = useState("");
  const [note, setNote] = useState("");
  const [notify, setNotify] = useState(true);
  const [sending, setSending] = useState(false);
  const eanList = splitEans(eans);
  const canSend = !sending && (name.trim() !== p.name || ticked.size > 0 || eanList.length > 0);
  const send = async () => {
    setSending(true);
    try {
      const status = await proposeCatalogChange(props.offerId, {
        productId: p.id,
        name: name.trim(),
        parameterIds: differences.filter((d) => ticked.has(d.parameterId)).map((d) => d.parameterId),
        eans: eanList,
        note,
        notifyByEmail: notify,
      });
      props.onSent(status);
    } catch (failure) {
      props.onFailure(failure);
    } finally {
      setSending(false);
    }
  };
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-line p-3 text-sm" data-testid="proposal-form">
      <p className="text-muted">{t("offerEditor.catalog.proposeHint")}</p>
      <label className="flex flex-col gap-1">
        <span className="text-muted">{t("offerEditor.catalog.proposeName")}</span>
        <input className={`${input} h-9`} value={name} onChange={(e) => setName(e.target.value)} disabled={props.disabled} />
      </label>
      {differences.length > 0 && (
        <fieldset className="flex flex-col gap-1">
          <legend className="text-muted">{t("offerEditor.catalog.proposeDifferences")}</legend>
          {differences.map((d) => (
            <label key={d.parameterId} className="flex items-center gap-2">
              <input
                type="checkbox"
                checked={ticked.has(d.parameterId)}
                disabled={props.disabled}
                onChange={(e) => {
                  const next = new Set(ticked);
                  if (e.target.checked) next.add(d.parameterId);
                  else next.delete(d.parameterId);
                  setTicked(next);
                }}
              />
              <span className="text-strong">{d.name}</span>
              <span className="text-faint line-through">{d.catalog || "—"}</span>
              <ArrowRight size={12} aria-hidden />
              <span className="text-strong">{d.offer || "—"}</span>
            </label>
          ))}
        </fieldset>
      )}
      <label className="flex flex-col gap-1">
        <span className="text-muted">{t("offerEditor.catalog.proposeEans")}</span>
        <textarea
          rows={2}
          className={`${input} py-2`}
          value={eans}
          disabled={props.disabled}
          placeholder={(p.eans ?? []).length > 0 ? (p.eans ?? []).join(", ") : t("offerEditor.catalog.proposeEansPlaceholder")}
          onChange={(e) => setEans(e.target.value)}
        />
      </label>
      <span className="-mt-1 text-xs text-faint">{t("offerEditor.catalog.proposeEansHint")}</span>
      <label className="flex flex-col gap-1">
        <span className="text-muted">{t("offerEditor.catalog.proposeNote")}</span>
        <textarea rows={2} className={`${input} py-2`} value={note} disabled={props.disabled} placeholder={t("offerEditor.catalog.proposeNotePlaceholder")} onChange={(e) => setNote(e.target.value)} />
      </label>
      <label className="flex items-center gap-2">
        <input type="checkbox" checked={notify} disabled={props.disabled} onChange={(e) => setNotify(e.target.checked)} />
        {t("offerEditor.catalog.proposeNotify")}
      </label>
      <div>
        <Button size="sm" variant="primary" icon={Send} isLoading={sending} disabled={props.disabled || !canSend} onClick={() => void send()}>
          {t("offerEditor.catalog.proposeSend")}
        </Button>
      </div>
    </div>
  );
}

export function CatalogControl(props: {
  offerId: number;
  value: string | null;
  product: CatalogProductCard | null;
  skippable: boolean;
  disabled?: boolean;
  onChange: (value: string) => void;
  onFailure: (failure: unknown) => void;
}) {
  const { t } = useTranslation();
  const hasValue = props.value !== null && props.value !== "";
  const [searchOpen, setSearchOpen] = useState(!hasValue);
  const [proposalOpen, setProposalOpen] = useState(false);
  const [proposal, setProposal] = useState<CatalogProposalStatus | null>(null);
  const [byName, setByName] = useState(false);
  const [phrase, setPhrase] = useState("");
  const [query, setQuery] = useState<CatalogSearchQuery | null>(null);
  const [result, setResult] = useState<CatalogSearchResult | null>(null);
  const [loaded, setLoaded] = useState<CatalogProductCard[]>([]);
  const [page, setPage] = useState(0);
  const [running, setRunning] = useState(false);
  const [chosen, setChosen] = useState<CatalogProductCard | null>(null);
  const request = useRef(0);

  const run = async (q: CatalogSearchQuery, append: boolean) => {
    const mine = ++request.current;
    setRunning(true);
    try {
      const answer = await searchCatalog(props.offerId, q);
      if (mine !== request.current) return;
      setQuery(q);
      setResult(answer);
      if (append) {
        setLoaded((was) => [...was, ...answer.products]);
        setPage((n) => n + 1);
      } else {
        setLoaded(answer.products);
        setPage(0);
      }
      setChosen(null);
    } catch (failure) {
      if (mine === request.current) props.onFailure(failure);
    } finally {
      if (mine === request.current) setRunning(false);
    }
  };

  const switchVariant = () => {
    request.current++;
    setRunning(false);
    setByName((b) => !b);
    setPhrase("");
    setQuery(null);
    setResult(null);
    setLoaded([]);
    setPage(0);
    setChosen(null);
  };

  const trimmed = phrase.trim();
  const canSearch = [...trimmed].length >= 2 && !running;
  const search = () => {
    if (canSearch) void run({ phrase: trimmed, categoryId: null, page: null }, false);
  };
  const inCategory = (categoryId: string | null) => query && void run({ phrase: query.phrase, categoryId, page: null }, false);

  const shownProduct = props.product;
  const status = proposal ?? shownProduct?.proposal ?? null;
  const differences = shownProduct?.differences ?? [];
  const moreLoaded = (page + 1) * PAGE < loaded.length;
  const canNext = moreLoaded || !!result?.nextPage;
  const next = () => {
    if (moreLoaded) setPage((n) => n + 1);
    else if (query && result?.nextPage) void run({ ...query, page: result.nextPage }, true);
  };

  const panel = (
    <div className="flex flex-col gap-2 rounded-lg border border-line p-3" data-testid="catalog-search">
      {chosen ? (
        <div className="flex flex-col gap-2">
          <span className="text-sm text-muted">{t("offerEditor.catalog.chosen")}</span>
          <ProductCard product={chosen} />
          <div className="flex gap-2">
            <Button
              size="sm"
              variant="primary"
              disabled={props.disabled}
              onClick={() => {
                props.onChange(chosen.id);
                setChosen(null);
                setSearchOpen(false);
                setProposalOpen(false);
              }}
            >
              {t("offerEditor.catalog.confirm")}
            </Button>
            <Button size="sm" variant="outline" onClick={() => setChosen(null)}>
              {t("offerEditor.catalog.change")}
            </Button>
          </div>
        </div>
      ) : (
        <>
          <span className="text-sm font-medium text-strong">{t(byName ? "offerEditor.catalog.nameHeading" : "offerEditor.catalog.gtinHeading")}</span>
          <form
            className="flex gap-2"
            onSubmit={(e) => {
              e.preventDefault();
              search();
            }}
          >
            <input
              className={`${input} h-9`}
              aria-label={t(byName ? "offerEditor.catalog.nameHeading" : "offerEditor.catalog.gtinHeading")}
              placeholder={t(byName ? "offerEditor.catalog.searchPlaceholder" : "offerEditor.catalog.gtinPlaceholder")}
              value={phrase}
              maxLength={SEARCH_MAX_LENGTH}
              disabled={props.disabled}
              onChange={(e) => setPhrase(e.target.value)}
            />
            <Button size="sm" type="submit" variant="secondary" icon={Search} isLoading={running} disabled={props.disabled || !canSearch}>
              {t("offerEditor.catalog.search")}
            </Button>
          </form>
          <button type="button" className="self-start text-xs text-accent-fg hover:underline" onClick={switchVariant}>
            {t(byName ? "offerEditor.catalog.byGtin" : "offerEditor.catalog.noGtin")}
          </button>
          {result && (
            <>
              {((result.categoryPath ?? []).length > 0 || (result.categories ?? []).length > 0) && (
                <div className="flex flex-wrap gap-1">
                  <Chip active={(result.categoryPath ?? []).length === 0} onClick={() => inCategory(null)}>
                    {t("offerEditor.catalog.allCategories")}
                  </Chip>
                  {(result.categoryPath ?? []).map((c, i, all) => (
                    <Chip key={`p-${c.id}`} active={i === all.length - 1} onClick={() => inCategory(c.id)}>
                      {c.name}
                    </Chip>
                  ))}
                  {(result.categories ?? []).map((c) => (
                    <Chip key={`c-${c.id}`} onClick={() => inCategory(c.id)}>
                      {c.name}
                      {c.count != null ? ` (${c.count})` : ""}
                    </Chip>
                  ))}
                </div>
              )}
              {loaded.length === 0 ? (
                <p className="text-sm text-muted">{t("offerEditor.catalog.noResults")}</p>
              ) : (
                <ul className="flex flex-col gap-1">
                  {loaded.slice(page * PAGE, (page + 1) * PAGE).map((p) => (
                    <li key={p.id}>
                      <button type="button" className="w-full rounded-lg p-2 text-left hover:bg-hover" onClick={() => setChosen(p)}>
                        <ProductCard product={p} />
                      </button>
                    </li>
                  ))}
                </ul>
              )}
              {(page > 0 || canNext) && (
                <div className="flex items-center gap-2 text-sm">
                  <Button size="sm" variant="ghost" disabled={page === 0} onClick={() => setPage((n) => n - 1)}>
                    {t("offerEditor.catalog.previous")}
                  </Button>
                  <span className="text-muted">{t("offerEditor.catalog.page", { page: page + 1 })}</span>
                  <Button size="sm" variant="ghost" disabled={!canNext || running} onClick={next}>
                    {t("offerEditor.catalog.next")}
                  </Button>
                </div>
              )}
              {props.skippable && (
                <div className="flex flex-wrap items-center gap-2 border-t border-line pt-2 text-sm">
                  <span className="text-muted">{t("offerEditor.catalog.notInCatalog")}</span>
                  <Button size="sm" variant="outline" disabled={props.disabled} onClick={() => props.onChange("")}>
                    {t("offerEditor.catalog.skip")}
                  </Button>
                </div>
              )}
            </>
          )}
        </>
      )}
    </div>
  );

  if (props.skippable) return panel;

  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-start justify-between gap-2 rounded-lg border border-line p-3">
        {shownProduct ? (
          <ProductCard product={shownProduct} linked={shownProduct.id === props.value} />
        ) : (
          <span className="text-sm text-muted">{hasValue ? t("offerEditor.catalog.unknown", { id: props.value }) : t("offerEditor.catalog.notLinked")}</span>
        )}
        <div className="flex flex-wrap gap-1">
          {hasValue && !searchOpen && !proposalOpen && (
            <Button size="sm" variant="outline" icon={RefreshCw} title={t("offerEditor.catalog.reloadHint")} disabled={props.disabled} onClick={() => props.onChange(props.value ?? "")}>
              {t("offerEditor.catalog.reload")}
            </Button>
          )}
          {shownProduct && (
            <Button size="sm" variant="outline" aria-pressed={proposalOpen} disabled={props.disabled} onClick={() => setProposalOpen((o) => !o)}>
              {t("offerEditor.catalog.propose")}
            </Button>
          )}
          <Button size="sm" variant={searchOpen ? "ghost" : "secondary"} icon={searchOpen ? X : Search} disabled={props.disabled} onClick={() => setSearchOpen((o) => !o)}>
            {searchOpen ? t("offerEditor.catalog.close") : hasValue ? t("offerEditor.catalog.change") : t("offerEditor.catalog.pick")}
          </Button>
        </div>
      </div>
      {differences.length > 0 && !proposalOpen && (
        <div className="flex flex-col gap-1 rounded-lg border border-warning bg-warning/10 p-2 text-sm" data-testid="catalog-differences">
          <span className="flex items-center gap-1 font-medium text-warning-fg">
            <AlertTriangle size={14} aria-hidden />
            {t("offerEditor.catalog.differences")}
          </span>
          {differences.map((d) => (
            <span key={d.parameterId} className="text-xs text-body">
              {d.name}: {t("offerEditor.catalog.catalogValue")} {d.catalog || "—"}, {t("offerEditor.catalog.offerValue")} {d.offer || "—"}
            </span>
          ))}
          <span className="text-xs text-muted">{t("offerEditor.catalog.differencesHint")}</span>
        </div>
      )}
      {status && <ProposalState status={status} />}
      {proposalOpen && shownProduct && (
        <ProposalForm
          offerId={props.offerId}
          product={shownProduct}
          disabled={props.disabled}
          onFailure={props.onFailure}
          onSent={(s) => {
            setProposal(s);
            setProposalOpen(false);
          }}
        />
      )}
      {searchOpen && panel}
    </div>
  );
}

function Chip(props: { active?: boolean; onClick: () => void; children: React.ReactNode }) {
  return (
    <button type="button" onClick={props.onClick} className={`h-7 rounded-full border px-2.5 text-xs ${props.active ? "border-accent bg-accent/15 text-accent-fg" : "border-line text-body hover:bg-hover"}`}>
      {props.children}
    </button>
  );
}
