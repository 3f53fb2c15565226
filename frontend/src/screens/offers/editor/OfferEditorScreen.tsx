// The offer editor: a form whose shape comes from the program, recomputed when a field that
// others depend on changes, saved as a local draft, as a copy, or sent to the marketplace.
import { TransportError } from "../../../transport/transport";
import { useCallback, useEffect, useRef, useState } from "react";
import { AlertTriangle, ArrowLeft, Copy, Loader2, Save, Send } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams } from "react-router";
import { Button } from "../../../controls/Button";
import { FormField, useFormText, type FormControl, type FormText } from "../../../controls/FormField";
import { PlatformLogo } from "../../../controls/PlatformLogo";
import { platformLabel } from "../../../catalog/platforms";
import { errorCodeOf, errorDetailObject } from "../../../api/failure";
import { ownerGuard } from "../../../api/operationEvents";
import { useErrorMessage } from "../../../errors/errorTable";
import {
  addOfferImages,
  importOfferImages,
  loadOfferEditor,
  refreshOfferEditor,
  saveOfferAndSend,
  saveOfferCopy,
  saveOfferDraft,
  type OfferEditorField,
  type OfferEditorImage,
  type OfferEditorSchema,
} from "./api";
import { CatalogControl } from "./CatalogControl";
import { FileControl, ImagesControl, MultiSelectControl, NumberInput, NumberUnitControl, TreeControl } from "./controls";
import { DescriptionEditor } from "./DescriptionEditor";
import { clearOfferOutcome, keepUncertainCreate, reportOfferSaved, settleUncertainCreate, useUncertainCreate } from "./outcome";
import { asCopy, blockingFields, editedTitle, editValue, fieldMark, galleryOf, hasEmptyImageSlot, mapField, mergeRefreshed, pendingImagesPath, refreshValues, spansFullWidth, UNIT_SUFFIX, type FieldMark } from "./form";
import { chooseImageFiles } from "./images";

type SaveMode = "draft" | "send" | "copy";

/** Kinds drawn by the shared form field, which labels its own input. */
const GENERIC_KINDS: ReadonlySet<string> = new Set(["text", "readOnly", "select", "segmented", "boolean"]);
/** The editor's own kinds whose input carries the field's id. */
const INPUT_KINDS: ReadonlySet<string> = new Set(["number", "numberUnit", "tree"]);
type CopyNotice = "saved" | "updated" | null;

/** The failure shown in the banner: a failure value of a command, or a text of the screen's own. */
type Banner = { failure: unknown } | { text: string } | null;

function Mark(props: { mark: FieldMark; message?: FormText | null }) {
  const { t } = useTranslation();
  const formText = useFormText();
  if (props.mark === "none") return null;
  const text =
    props.mark === "required"
      ? t("offerEditor.status.required")
      : props.mark === "missing"
        ? t("offerEditor.status.missing")
        : props.message
          ? formText(props.message)
          : t("offerEditor.status.error");
  return (
    <span data-mark={props.mark} className="inline-flex items-center gap-1 text-xs text-danger-fg">
      <AlertTriangle size={12} className="fill-danger text-danger" aria-hidden />
      {text}
    </span>
  );
}

export default function OfferEditorScreen() {
  const { t } = useTranslation();
  const formText = useFormText();
  const describe = useErrorMessage();
  const navigate = useNavigate();
  const params = useParams();
  const offerId = Number(params.offerId);
  const [schema, setSchema] = useState<OfferEditorSchema | null>(null);
  const [loading, setLoading] = useState(true);
  // The form shown holds only its local parts: the marketplace's are still loading.
  const [partial, setPartial] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [saving, setSaving] = useState<SaveMode | null>(null);
  const [banner, setBanner] = useState<Banner>(null);
  // Why the form could not be read; apart from the banner, so that a send's outcome stays shown.
  const [loadFailure, setLoadFailure] = useState<unknown>(null);
  // A send of this offer whose create is uncertain, kept outside the editor until the seller answers
  // it (whichever editor sent it, and whatever this one shows meanwhile); its check sends the form
  // that was sent, at once, whether or not this editor's own form has loaded yet.
  const pending = useUncertainCreate(offerId);
  const [copyId, setCopyId] = useState<number | null>(null);
  const [copyNotice, setCopyNotice] = useState<CopyNotice>(null);
  const [strict, setStrict] = useState(false);
  const [importing, setImporting] = useState<string | null>(null);
  const [touched, setTouched] = useState<ReadonlySet<string>>(() => new Set());
  const requests = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  // The latest form and touched set, for answers that arrive after later edits.
  const latest = useRef<{ schema: OfferEditorSchema | null; touched: ReadonlySet<string>; partial: boolean }>({ schema: null, touched: new Set(), partial: false });
  latest.current = { schema, touched, partial };

  const leave = useCallback(() => navigate("../..", { relative: "path" }), [navigate]);

  useEffect(() => {
    const mine = ++requests.current;
    setLoading(true);
    setSchema(null);
    setPartial(false);
    setLoadFailure(null);
    setBanner(null);
    let whole = false;
    const start = () => {
      setTouched(new Set());
      setStrict(false);
      setCopyId(null);
      setCopyNotice(null);
      clearOfferOutcome();
    };
    // The form's own parts first, while the marketplace is asked for the rest; a platform
    // without such parts (or any failure of them) leaves the wait to the whole form.
    loadOfferEditor(offerId, true).then(
      (local) => {
        if (mine !== requests.current || whole) return;
        start();
        latest.current.schema = local;
        setSchema(local);
        setPartial(true);
      },
      () => {},
    );
    loadOfferEditor(offerId)
      .then((loaded) => {
        if (mine !== requests.current) return;
        whole = true;
        // Linked to its listing meanwhile (a check in another editor, a sync): nothing is uncertain.
        if (loaded.externalId) settleUncertainCreate(offerId);
        const { schema: shown, touched: kept } = latest.current;
        if (shown) {
          // What the seller changed on the local parts meanwhile stays.
          setSchema(mergeRefreshed(shown, loaded, kept));
        } else {
          start();
          setSchema(loaded);
        }
        setPartial(false);
      })
      .catch((failure) => {
        if (mine === requests.current) setLoadFailure(failure);
      })
      .finally(() => {
        if (mine === requests.current) setLoading(false);
      });
  }, [offerId]);

  const refresh = useCallback(async (form: OfferEditorSchema, path: string) => {
    const mine = ++requests.current;
    setRefreshing(true);
    setBanner(null);
    try {
      const fresh = await refreshOfferEditor({ offerId: form.offerId, accountId: form.accountId, path, values: refreshValues(form) });
      if (mine !== requests.current) return;
      const { schema: now, touched: kept } = latest.current;
      setSchema(mergeRefreshed(now ?? form, fresh, kept));
    } catch (failure) {
      if (mine === requests.current) setBanner({ failure });
    } finally {
      if (mine === requests.current) setRefreshing(false);
    }
  }, []);

  const touch = (path: string) => {
    setTouched((was) => (was.has(path) ? was : new Set(was).add(path)));
    latest.current.touched = new Set(latest.current.touched).add(path);
    setCopyNotice(null);
  };

  /** A seller's change of the value at `path`. */
  const edit = (path: string, value: unknown) => {
    const form = latest.current.schema;
    if (!form) return;
    const outcome = editValue(form, path, value);
    if (!outcome) return;
    touch(outcome.path);
    latest.current.schema = outcome.schema;
    setSchema(outcome.schema);
    if (outcome.refreshes) void refresh(outcome.schema, outcome.path);
  };

  /** A change of a control that edits more than a value (images, description). */
  const replaceControl = (path: string, change: (f: OfferEditorField) => OfferEditorField) => {
    const form = latest.current.schema;
    if (!form) return;
    const next = mapField(form, path, change);
    touch(path);
    latest.current.schema = next;
    setSchema(next);
  };

  const appendImages = (path: string, added: OfferEditorImage[], clearPending: boolean) =>
    replaceControl(path, (f) => (f.control.kind === "images" ? { ...f, control: { ...f.control, images: [...f.control.images, ...added], ...(clearPending ? { pending: [] } : {}) } } : f));

  const addImages = async (path: string, directory: string | null) => {
    try {
      const files = await chooseImageFiles(t("offerEditor.addImages"), t("offerEditor.imageFiles"), directory);
      if (files.length === 0) return;
      const added = await addOfferImages(offerId, files);
      appendImages(path, added, false);
    } catch (failure) {
      setBanner({ failure });
    }
  };

  const importImages = async (path: string) => {
    if (importing) return;
    setImporting(path);
    try {
      const answer = await importOfferImages(offerId);
      appendImages(path, answer.images, true);
      if (answer.failed) setBanner({ text: t("offerEditor.importImagesFailed", { reason: describe(answer.failed) }) });
    } catch (failure) {
      setBanner({ failure });
    } finally {
      setImporting(null);
    }
  };

  // A job draft for which the seller chose to copy the pictures gets them as it opens: the base
  // offer's gallery is imported once per loaded offer, without waiting for the button.
  const autoImported = useRef<number | null>(null);
  useEffect(() => {
    if (!schema || autoImported.current === offerId) return;
    const path = pendingImagesPath(schema);
    if (path === null) return;
    autoImported.current = offerId;
    void importImages(path);
    // Only a newly loaded form starts it; the import itself changes the form.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [schema]);

  /** `choice`: the seller's answer to "err_offer_create_uncertain" (a check, a listing to link, or a new one). */
  const save = async (mode: SaveMode, choice?: { link?: string; createAgain?: boolean; check?: boolean }) => {
    // An uncertain create is answered with what was sent: until the whole form is here, and when
    // the seller changed nothing in the form this editor loaded (which holds the offer as stored,
    // not as sent). A plain send sends the form shown once it is whole.
    const { schema: shown, partial: onlyLocal, touched: changed } = latest.current;
    const answering = choice !== undefined && changed.size === 0;
    const current = mode === "send" && pending && (!shown || onlyLocal || answering) ? pending.form : shown;
    if (!current) return;
    const form = choice?.link ? { ...current, externalId: choice.link } : current;
    if (mode === "send") setStrict(true);
    if (hasEmptyImageSlot(form)) {
      setBanner({ text: t("offerEditor.description.missingImage") });
      return;
    }
    // A draft may be incomplete; an offer sent to the marketplace may not.
    const blocking = mode === "send" ? blockingFields(form) : [];
    if (blocking.length > 0) {
      setBanner({ text: t("offerEditor.missingBeforeSend", { fields: blocking.map((f) => formText(f.label)).join(", ") }) });
      return;
    }
    setSaving(mode);
    setBanner(null);
    // The seller who sent it: an answer that comes after another signed in is not kept for them.
    const sameOwner = ownerGuard();
    try {
      if (mode === "copy") {
        if (copyId === null) {
          setCopyId(await saveOfferCopy(form));
          setCopyNotice("saved");
        } else {
          await saveOfferDraft(asCopy(form, copyId));
          setCopyNotice("updated");
        }
        setSaving(null);
        return;
      }
      await (mode === "draft" ? saveOfferDraft(form) : saveOfferAndSend(form, choice?.createAgain ?? false));
      if (mode === "send") settleUncertainCreate(offerId);
      setTouched(new Set());
      setSaving(null);
      reportOfferSaved({ mode, title: editedTitle(form), platform: form.channel.platform });
      leave();
    } catch (answer) {
      // The page stopped waiting (the connection to the program went) while a create was on its
      // way: the program may still list the offer, so it is told as an unanswered create, and
      // "Sprawdź ponownie" asks the marketplace first.
      const failure =
        mode === "send" && answer instanceof TransportError && !form.externalId
          ? `err_offer_create_uncertain:${JSON.stringify({ candidates: [], reason: t("connection.callFailed"), unanswered: true })}`
          : answer;
      // Kept outside the editor, which may have been closed while the send ran: the notice it
      // shows stays until a send of this offer settles it. Any other failure leaves an earlier
      // uncertain create as it was (it may not have been asked about at all: another send ran, the
      // program could not read its records), and is told beside it.
      const uncertain = mode === "send" && errorCodeOf(failure) === "err_offer_create_uncertain";
      if (uncertain && sameOwner()) keepUncertainCreate(offerId, failure, form);
      if (!mounted.current) return;
      setBanner(uncertain ? null : { failure });
      setSaving(null);
    }
  };

  const busy = saving !== null;
  // A lost create the platform cannot settle: the seller links a listing or creates again.
  const uncertainCreate = pending !== undefined;
  const listedCandidates = pending ? errorDetailObject(pending.failure)?.candidates : undefined;
  const candidates = Array.isArray(listedCandidates) ? listedCandidates.filter((c): c is string => typeof c === "string") : [];
  // Without candidates the platform could not be asked (or a linked listing proved not to be
  // there): a create now could be the second listing, so only a new check is offered. Listings
  // found that other offers of the list already hold ("inList") are an answer: the seller may
  // still create again knowingly.
  const uncertainDetail = pending ? errorDetailObject(pending.failure) : undefined;
  const heldInList = Array.isArray(uncertainDetail?.inList) && uncertainDetail.inList.length > 0;
  const lookupFailed = uncertainCreate && candidates.length === 0 && !heldInList;
  // Why the platform could not be asked, as a sentence of its own: a code of the program in words,
  // the platform's own text as it is, closed with a full stop where it has none.
  const reasonText = (reason: string) => {
    const text = (/^err_[a-z0-9_]+$/.test(reason) ? describe(reason) : reason).trim();
    return /[.!?…]$/.test(text) ? text : `${text}.`;
  };
  const uncertainText = !pending
    ? null
    : !lookupFailed
    ? describe(pending.failure)
    : typeof uncertainDetail?.missing === "string"
      ? t("offerEditor.createLinkMissing", { id: uncertainDetail.missing })
      : uncertainDetail?.unanswered === true
        ? t("offerEditor.createUnanswered", {
            // The platform's silence is what the sentence already says; another cause is named.
            reason: uncertainDetail.reason === "err_server_no_answer" ? t("offerEditor.noAnswer") : typeof uncertainDetail.reason === "string" ? reasonText(uncertainDetail.reason) : "—",
          })
        : t("offerEditor.createLookupFailed", { reason: typeof uncertainDetail?.reason === "string" ? reasonText(uncertainDetail.reason) : "—" });
  // An import writes the offer's pictures beside the form: no save or send meanwhile.
  const cannotSave = !schema || partial || refreshing || busy || importing !== null;
  const gallery = schema ? galleryOf(schema) : [];
  const copyLabel = copyId === null ? t("offerEditor.saveCopy") : t("offerEditor.saveCopyUpdate");
  const copyHint = copyNotice ? t("offerEditor.saveCopyDone") : copyId === null ? t("offerEditor.saveCopyHint") : t("offerEditor.saveCopyUpdateHint");

  const renderControl = (field: OfferEditorField, id: string, invalid: boolean) => {
    const c = field.control;
    const label = formText(field.label);
    switch (c.kind) {
      case "number":
        return <NumberInput id={id} value={c.value ?? null} min={c.min} max={c.max} step={c.step} invalid={invalid} disabled={busy} onChange={(v) => edit(field.path, v)} />;
      case "numberUnit":
        return (
          <NumberUnitControl
            id={id}
            value={c.value ?? null}
            unit={c.unit ?? null}
            units={c.units}
            min={c.min}
            max={c.max}
            step={c.step}
            invalid={invalid}
            disabled={busy}
            onValue={(v) => edit(field.path, v)}
            onUnit={(u) => edit(field.path + UNIT_SUFFIX, u)}
          />
        );
      case "multiSelect":
        return <MultiSelectControl values={c.values} options={c.options} minValues={c.minValues} maxValues={c.maxValues} disabled={busy} onChange={(v) => edit(field.path, v)} />;
      case "tree":
        return <TreeControl id={id} value={c.value ?? null} nodes={c.nodes} invalid={invalid} disabled={busy} onChange={(v) => edit(field.path, v)} />;
      case "images":
        return (
          <ImagesControl
            images={c.images}
            pending={c.pending ?? []}
            sourceDirectory={c.sourceDirectory}
            min={c.min}
            max={c.max}
            disabled={busy}
            importing={importing === field.path}
            onChange={(images) => replaceControl(field.path, (f) => (f.control.kind === "images" ? { ...f, control: { ...f.control, images } } : f))}
            onAdd={(directory) => void addImages(field.path, directory)}
            onImport={() => void importImages(field.path)}
          />
        );
      case "file":
        return <FileControl fileName={c.fileName ?? null} accept={c.accept} maxSizeBytes={c.maxSizeBytes} disabled={busy} onChange={(v) => edit(field.path, v)} />;
      case "description":
        return (
          <DescriptionEditor
            sections={c.sections}
            caps={c.caps}
            gallery={gallery}
            label={label}
            disabled={busy}
            onChange={(sections) => replaceControl(field.path, (f) => (f.control.kind === "description" ? { ...f, control: { ...f.control, sections } } : f))}
          />
        );
      case "catalogProduct":
        return (
          <CatalogControl
            offerId={offerId}
            value={c.value ?? null}
            product={c.product ?? null}
            skippable={c.skippable === true}
            disabled={busy}
            onChange={(v) => edit(field.path, v)}
            onFailure={(failure) => setBanner({ failure })}
          />
        );
      default:
        return <FormField id={id} control={c as FormControl} label={label} hideLabel invalid={invalid} disabled={busy} onChange={(v) => edit(field.path, v)} />;
    }
  };

  return (
    <div className="flex flex-col gap-4 p-6" data-testid="offer-editor">
      <div className="flex flex-wrap items-center gap-3">
        <Button variant="ghost" size="sm" icon={ArrowLeft} onClick={leave}>
          {t("offerEditor.back")}
        </Button>
        <span className="flex-1" />
        {refreshing && (
          <span role="status" className="flex items-center gap-1.5 text-sm text-muted">
            <Loader2 size={14} className="animate-spin" aria-hidden />
            {t("offerEditor.refreshing")}
          </span>
        )}
        {copyNotice && (
          <span role="status" className="text-sm text-success-fg">
            {t(copyNotice === "saved" ? "offerEditor.copySaved" : "offerEditor.copyUpdated")}
          </span>
        )}
        {schema && !schema.externalId && (
          <Button variant="outline" icon={Save} isLoading={saving === "draft"} disabled={cannotSave} onClick={() => void save("draft")}>
            {t("offerEditor.saveDraft")}
          </Button>
        )}
        {schema && schema.externalId && (
          <Button variant="outline" icon={Copy} title={copyHint} isLoading={saving === "copy"} disabled={cannotSave || copyNotice !== null} onClick={() => void save("copy")}>
            {copyLabel}
          </Button>
        )}
        <Button variant="primary" icon={Send} isLoading={saving === "send"} disabled={cannotSave} onClick={() => void save("send")}>
          {t("offerEditor.saveAndSend")}
        </Button>
      </div>
      <header className="flex items-center gap-3">
        {schema && <PlatformLogo platform={schema.channel.platform} size={28} />}
        <div className="min-w-0">
          <h1 className="truncate text-2xl font-bold text-strong">{schema?.title || t("offerEditor.title")}</h1>
          {schema && <p className="text-sm text-muted">{schema.channel.account}</p>}
        </div>
      </header>
      {schema?.errorMessage && (
        // What the marketplace said of this offer at the last sync (why it was rejected, what it
        // lacks), so that the seller mends it here before sending it again.
        <p data-testid="offer-platform-problem" className="rounded-lg border border-warning/40 bg-warning/10 px-3 py-2 text-sm text-warning-fg">
          {t("offerEditor.platformProblem", { problem: describe(schema.errorMessage) })}
        </p>
      )}
      {saving === "send" && schema && (
        // A create waits on the marketplace, which may take a while to answer: said in words, not
        // only by the button's spinner.
        <p role="status" data-testid="offer-send-waiting" className="flex items-center gap-2 text-sm text-muted">
          <Loader2 size={16} className="animate-spin" aria-hidden />
          {t("offerEditor.sendWaiting", { platform: platformLabel(schema.channel.platform) })}
        </p>
      )}
      {uncertainText !== null && (
        <p role="alert" data-testid="offer-uncertain-create" className="rounded-lg border border-danger bg-danger/10 px-3 py-2 text-sm text-danger-fg">
          {uncertainText}
        </p>
      )}
      {uncertainCreate && (
        <div className="flex flex-wrap gap-2">
          {candidates.map((id) => (
            <Button key={id} variant="secondary" disabled={busy} onClick={() => void save("send", { link: id })}>
              {t("offerEditor.linkListed", { id })}
            </Button>
          ))}
          {lookupFailed ? (
            <Button variant="secondary" disabled={busy} onClick={() => void save("send", { check: true })}>
              {t("offerEditor.checkAgain")}
            </Button>
          ) : (
            <Button variant="secondary" disabled={busy} onClick={() => void save("send", { createAgain: true })}>
              {t("offerEditor.createAgain")}
            </Button>
          )}
        </div>
      )}
      {banner && (
        <p role="alert" className="rounded-lg border border-danger bg-danger/10 px-3 py-2 text-sm text-danger-fg">
          {"text" in banner ? banner.text : describe(banner.failure)}
        </p>
      )}
      {loadFailure !== null && (
        <p role="alert" data-testid="offer-load-failure" className="rounded-lg border border-danger bg-danger/10 px-3 py-2 text-sm text-danger-fg">
          {describe(loadFailure)}
        </p>
      )}
      {loading && (
        <p role="status" className="flex items-center gap-2 text-sm text-muted">
          <Loader2 size={16} className="animate-spin" aria-hidden />
          {t(partial ? "offerEditor.loadingPlatformParts" : "offerEditor.loading")}
        </p>
      )}
      {schema &&
        schema.sections.map((section, si) => (
          <section key={si} className="flex flex-col gap-3 rounded-xl border border-line bg-surface p-4">
            <h2 className="text-lg font-semibold text-strong">{formText(section.title)}</h2>
            <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
              {section.fields.map((field) => {
                const id = `offer-field-${field.path}`;
                const mark = fieldMark(field, strict, touched.has(field.path));
                return (
                  <div key={field.path} data-path={field.path} className={`flex flex-col gap-1.5 ${spansFullWidth(field.control) ? "lg:col-span-2" : ""}`}>
                    <div className="flex flex-wrap items-center gap-2">
                      {INPUT_KINDS.has(field.control.kind) ? (
                        <label htmlFor={id} className="text-sm text-muted">
                          {formText(field.label)}
                        </label>
                      ) : (
                        <span className="text-sm text-muted" aria-hidden={GENERIC_KINDS.has(field.control.kind) || undefined}>
                          {formText(field.label)}
                        </span>
                      )}
                      <Mark mark={mark} message={field.state.message} />
                    </div>
                    {renderControl(field, id, mark === "missing" || mark === "error")}
                    {field.hint && <p className="text-xs text-faint">{formText(field.hint)}</p>}
                  </div>
                );
              })}
            </div>
          </section>
        ))}
    </div>
  );
}
