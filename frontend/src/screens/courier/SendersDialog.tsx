// The saved senders of the new-shipment form: pick one for the form, add,
// change or delete them.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { Pencil, Plus, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { TextInput } from "../../controls/fields";
import { errorCodeOf, errorDetailObject } from "../../api/failure";
import { useErrorMessage } from "../../errors/errorTable";
import { addSender, deleteSender, editSender, type Sender } from "./api";
import { EMPTY_SENDER } from "./newShipment";

const FIELDS = ["company", "name", "street", "postalCode", "city", "country", "phone", "email"] as const;
const REQUIRED = new Set<string>(["street", "postalCode", "city", "phone"]);
/** Stands for the company and the name left both blank: a carrier needs one of the two. */
const COMPANY_OR_NAME = "companyOrName";
const WHO = new Set<string>(["company", "name"]);

const isBlank = (text: string | null | undefined) => (text ?? "").trim() === "";

/** The fields the program refuses to store blank, in the form's order: the name on the list, a company or a name, and the ones marked "*". */
export function missingSenderFields(sender: Sender): string[] {
  const missing = ["label", ...FIELDS.filter((f) => REQUIRED.has(f))].filter((field) => isBlank(sender[field as keyof Sender] as string | null | undefined));
  if (isBlank(sender.company) && isBlank(sender.name)) missing.splice(isBlank(sender.label) ? 1 : 0, 0, COMPANY_OR_NAME);
  return missing;
}

/** Whether an edit touched what a missing field stands for. */
function touched(field: string, before: Sender, after: Sender): boolean {
  if (field === COMPANY_OR_NAME) return before.company !== after.company || before.name !== after.name;
  return before[field as keyof Sender] !== after[field as keyof Sender];
}

/** The blank fields the program named when it refused a sender, if that was the refusal. */
function refusedFields(failure: unknown): string[] | null {
  if (errorCodeOf(failure) !== "err_sender_field_required") return null;
  const field = errorDetailObject(failure)?.field;
  return Array.isArray(field) ? field.filter((f): f is string => typeof f === "string") : null;
}

export interface SendersDialogProps {
  open: boolean;
  /** None while the list loads. */
  senders: readonly Sender[] | undefined;
  loadError: unknown;
  /** The form's sender. */
  current: Sender;
  /** The last failure of a sender action, as the sender block shows it. */
  failure: string | null;
  onClose: () => void;
  onChoose: (sender: Sender) => void;
  /** A sender was stored: `added` when it is new (it then carries its new id). */
  onSaved: (sender: Sender, added: boolean) => void;
  onDeleted: (senderId: string) => void;
  onFailure: (text: string | null) => void;
}

export function SendersDialog(props: SendersDialogProps) {
  const { t } = useTranslation();
  return (
    <Modal open={props.open} label={t("courierOrder.newShipment.senders.title")} onClose={props.onClose}>
      <DialogBody {...props} />
    </Modal>
  );
}

// Mounted only while the dialog is open: the inline form and the delete
// question close with it.
function DialogBody(props: SendersDialogProps) {
  const { t } = useTranslation();
  const errorMessage = useErrorMessage();
  const [editing, setEditingState] = useState<Sender | null>(null);
  // The required fields found blank at the last save, shown at each field until it is saved again.
  const [missing, setMissing] = useState<string[]>([]);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The sender just saved: its line takes the focus once the form has closed, so that the focus
  // neither falls to the page nor lands on "Dodaj nadawcę", where a second Enter would open the
  // form again.
  const saved = useRef<string | null>(null);
  const list = useRef<HTMLUListElement>(null);
  useEffect(() => {
    if (editing !== null || saved.current === null) return;
    const id = saved.current;
    const line = [...(list.current?.querySelectorAll<HTMLInputElement>('input[name="saved-sender"]') ?? [])].find((r) => r.value === id);
    if (!line) return;
    saved.current = null;
    line.focus();
  }, [editing, props.senders]);
  const setEditing = (sender: Sender | null) => {
    if (sender === null || editing === null || sender.id !== editing.id) setMissing([]);
    // A field changed since the save no longer shows its message.
    else setMissing((fields) => fields.filter((f) => !touched(f, editing, sender)));
    setEditingState(sender);
  };

  const run = async (action: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await action();
      props.onFailure(null);
    } catch (e) {
      const fields = refusedFields(e);
      if (fields) setMissing(fields);
      props.onFailure(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  const save = (sender: Sender) => {
    const blank = missingSenderFields(sender);
    setMissing(blank);
    if (blank.length > 0) return;
    return run(async () => {
      if (sender.id === "") {
        const added = await addSender(sender);
        saved.current = added.id;
        props.onSaved(added, true);
      } else {
        await editSender(sender);
        saved.current = sender.id;
        props.onSaved(sender, false);
      }
      setEditing(null);
    });
  };
  const remove = (senderId: string) =>
    run(async () => {
      await deleteSender(senderId);
      setDeleting(null);
      props.onDeleted(senderId);
    });

  return (
    <div className="flex max-h-[85vh] flex-col gap-3 overflow-y-auto rounded-2xl bg-elevated p-4">
      <h2 className="font-semibold text-strong">{t("courierOrder.newShipment.senders.title")}</h2>
      {props.loadError !== undefined && props.loadError !== null && <p className="text-sm text-danger-fg">{errorMessage(props.loadError)}</p>}
      {props.failure && (
        <p role="alert" className="text-sm text-danger-fg">
          {props.failure}
        </p>
      )}
      {props.senders?.length === 0 && editing === null && <p className="text-sm text-muted">{t("courierOrder.newShipment.senders.empty")}</p>}
      <ul ref={list} className="flex flex-col gap-2">
        {(props.senders ?? []).map((s) => (
          <li key={s.id} className="flex flex-col gap-2 rounded-lg border border-line p-2 text-sm">
            <div className="flex items-center gap-2">
              <label className="flex min-w-0 flex-1 cursor-pointer items-center gap-2">
                <input type="radio" name="saved-sender" value={s.id} className="size-4 accent-accent" checked={props.current.id !== "" && props.current.id === s.id} onChange={() => props.onChoose(s)} />
                <span className="flex min-w-0 flex-col">
                  <span className="truncate">
                    <span className="font-semibold text-strong">{s.company || s.name}</span> <span className="text-muted">{s.label}</span>
                  </span>
                  <span className="truncate text-xs text-muted">{[s.street, [s.postalCode ?? "", s.city].filter(Boolean).join(" ")].filter(Boolean).join(", ")}</span>
                </span>
              </label>
              <Button size="sm" variant="ghost" icon={Pencil} iconPosition="only" aria-label={t("courierOrder.newShipment.senders.editOne", { label: s.label })} disabled={busy} onClick={() => { setDeleting(null); setEditing({ ...s }); }} />
              <Button size="sm" variant="ghost" icon={Trash2} iconPosition="only" aria-label={t("courierOrder.newShipment.senders.deleteOne", { label: s.label })} disabled={busy} onClick={() => { setEditing(null); setDeleting(s.id); }} />
            </div>
            {deleting === s.id && (
              <div className="flex flex-wrap items-center justify-end gap-2 border-t border-line pt-2">
                <span className="mr-auto text-muted">{t("courierOrder.newShipment.senders.deleteQuestion")}</span>
                <Button size="sm" variant="ghost" disabled={busy} onClick={() => setDeleting(null)}>{t("courierOrder.newShipment.cancel")}</Button>
                <Button size="sm" variant="danger" isLoading={busy} onClick={() => void remove(s.id)}>{t("courierOrder.newShipment.senders.delete")}</Button>
              </div>
            )}
          </li>
        ))}
      </ul>
      {editing ? (
        <SenderForm sender={editing} busy={busy} missing={missing} onChange={setEditing} onCancel={() => setEditing(null)} onSave={() => void save(editing)} />
      ) : (
        <div>
          <Button size="sm" variant="outline" icon={Plus} disabled={busy} onClick={() => { setDeleting(null); setEditing({ ...EMPTY_SENDER }); }}>
            {t("courierOrder.newShipment.senders.add")}
          </Button>
        </div>
      )}
    </div>
  );
}

/** One field of the sender form with its message under it, outside its label so that its name stays the label alone. */
function SenderField(props: { field: string; error: string | null; children: (described: { invalid: boolean; "aria-describedby"?: string }) => ReactNode }) {
  const id = useId();
  return (
    <div data-field={props.field} className="flex flex-col gap-1">
      {props.children({ invalid: props.error !== null, "aria-describedby": props.error !== null ? id : undefined })}
      {props.error !== null && (
        <span id={id} className="text-xs text-danger-fg">
          {props.error}
        </span>
      )}
    </div>
  );
}

function SenderForm(props: { sender: Sender; busy: boolean; missing: readonly string[]; onChange: (s: Sender) => void; onCancel: () => void; onSave: () => void }) {
  const { t } = useTranslation();
  const s = props.sender;
  const form = useRef<HTMLFormElement>(null);
  const stillMissing = new Set(props.missing);
  const required = t("courierOrder.newShipment.senders.required");
  const companyOrName = t("courierOrder.newShipment.senders.companyOrName");
  // After a refused save the first blank field takes the focus, its message read out with it.
  useEffect(() => {
    const first = props.missing[0] === COMPANY_OR_NAME ? "company" : props.missing[0];
    if (first) form.current?.querySelector<HTMLInputElement>(`[data-field="${first}"] input`)?.focus();
  }, [props.missing]);
  return (
    <form
      ref={form}
      noValidate
      className="flex flex-col gap-2 rounded-lg border border-line p-3"
      aria-label={t("courierOrder.newShipment.senders.form")}
      onSubmit={(event) => {
        event.preventDefault();
        props.onSave();
      }}
    >
      <SenderField field="label" error={stillMissing.has("label") ? required : null}>
        {(described) => <TextInput label={t("courierOrder.newShipment.senders.label")} value={s.label} {...described} onChange={(v) => props.onChange({ ...s, label: v })} />}
      </SenderField>
      <div className="grid gap-2 sm:grid-cols-2">
        {FIELDS.map((field) => (
          <SenderField
            key={field}
            field={field}
            error={stillMissing.has(field) ? required : WHO.has(field) && stillMissing.has(COMPANY_OR_NAME) ? companyOrName : null}
          >
            {(described) => (
              <TextInput
                label={`${t(`courierOrder.newShipment.address.${field}`)}${REQUIRED.has(field) ? " *" : ""}`}
                maxLength={field === "country" ? 2 : undefined} upperCase={field === "country"}
                value={s[field] ?? ""}
                {...described}
                onChange={(v) => props.onChange({ ...s, [field]: v })}
              />
            )}
          </SenderField>
        ))}
      </div>
      <div className="flex justify-end gap-2">
        <Button variant="ghost" disabled={props.busy} onClick={props.onCancel}>{t("courierOrder.newShipment.cancel")}</Button>
        <Button type="submit" isLoading={props.busy}>{t("courierOrder.newShipment.save")}</Button>
      </div>
    </form>
  );
}
