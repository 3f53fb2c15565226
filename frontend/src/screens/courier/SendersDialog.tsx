// The saved senders ("Zapisani nadawcy"): choosing the sender of a form,
// adding, editing and deleting saved senders.
import { useState } from "react";
import { Pencil, Plus, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { callCommand } from "../../api/commands";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { TextInput } from "../../controls/fields";
import type { Sender } from "./api";
import { EMPTY_SENDER } from "./newShipment";

export const addSender = (sender: Sender) => callCommand<Sender>("vestrano_account_sender_add", { sender });
export const editSender = (sender: Sender) => callCommand<null>("vestrano_account_sender_edit", { sender });
export const deleteSender = (senderId: string) => callCommand<null>("vestrano_account_sender_delete", { senderId });

const FIELDS = ["company", "name", "street", "postalCode", "city", "country", "phone", "email"] as const;
const REQUIRED = new Set<string>(["street", "postalCode", "city", "phone"]);

/**
 * `onChanged` reloads the list; `onFailure` gets every failure (shown in the sender block).
 * A saved sender that was new or is the form's sender becomes the form's sender; deleting the
 * form's sender leaves the form with the empty sender.
 */
export function SendersDialog(props: {
  open: boolean;
  onClose: () => void;
  senders: Sender[];
  current: Sender;
  onChoose: (sender: Sender) => void;
  onChanged: () => void;
  onFailure: (failure: unknown | null) => void;
}) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<Sender | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const close = () => {
    setEditing(null);
    setDeleting(null);
    props.onClose();
  };
  const save = async (sender: Sender) => {
    setBusy(true);
    props.onFailure(null);
    try {
      const trimmed = { ...sender, label: sender.label.trim() };
      if (trimmed.id === "") props.onChoose(await addSender(trimmed));
      else {
        await editSender(trimmed);
        if (trimmed.id === props.current.id) props.onChoose(trimmed);
      }
      setEditing(null);
      props.onChanged();
    } catch (e) {
      props.onFailure(e);
    } finally {
      setBusy(false);
    }
  };
  const remove = async (id: string) => {
    setBusy(true);
    props.onFailure(null);
    try {
      await deleteSender(id);
      if (id === props.current.id) props.onChoose(EMPTY_SENDER);
      props.onChanged();
    } catch (e) {
      props.onFailure(e);
    } finally {
      setBusy(false);
      setDeleting(null);
    }
  };
  return (
    <Modal open={props.open} label={t("courierOrder.newShipment.senders.title")} onClose={close}>
      <div className="flex flex-col gap-2 rounded-2xl bg-elevated p-4">
        <h2 className="font-semibold text-strong">{t("courierOrder.newShipment.senders.title")}</h2>
        {props.senders.map((s) => (
          <div key={s.id} className="flex items-center gap-2 rounded-lg border border-line p-2 text-sm">
            <label className="flex flex-1 items-center gap-2">
              <input type="radio" name="saved-sender" checked={props.current.id === s.id} onChange={() => { props.onChoose(s); close(); }} />
              <span className="font-semibold text-strong">{s.company || s.name}</span>
              <span className="text-muted">{s.label}</span>
            </label>
            {deleting === s.id ? (
              <>
                <Button size="sm" variant="ghost" disabled={busy} onClick={() => setDeleting(null)}>{t("courierOrder.senderBook.cancel")}</Button>
                <Button size="sm" variant="danger" isLoading={busy} onClick={() => void remove(s.id)}>{t("courierOrder.senderBook.delete")}</Button>
              </>
            ) : (
              <>
                <Button size="sm" variant="ghost" icon={Pencil} iconPosition="only" aria-label={t("courierOrder.senderBook.editOne", { label: s.label })} title={t("courierOrder.senderBook.editOne", { label: s.label })} onClick={() => setEditing(s)} />
                <Button size="sm" variant="ghost" icon={Trash2} iconPosition="only" aria-label={t("courierOrder.senderBook.deleteOne", { label: s.label })} title={t("courierOrder.senderBook.deleteOne", { label: s.label })} onClick={() => setDeleting(s.id)} />
              </>
            )}
          </div>
        ))}
        {editing ? (
          <SenderForm sender={editing} busy={busy} onCancel={() => setEditing(null)} onSave={(s) => void save(s)} />
        ) : (
          <Button variant="outline" icon={Plus} onClick={() => setEditing(EMPTY_SENDER)}>{t("courierOrder.senderBook.add")}</Button>
        )}
      </div>
    </Modal>
  );
}

function SenderForm(props: { sender: Sender; busy: boolean; onCancel: () => void; onSave: (s: Sender) => void }) {
  const { t } = useTranslation();
  const [copy, setCopy] = useState<Sender>(props.sender);
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-line p-3">
      <TextInput label={t("courierOrder.senderBook.label")} value={copy.label} onChange={(v) => setCopy((c) => ({ ...c, label: v }))} />
      <div className="grid gap-2 sm:grid-cols-2">
        {FIELDS.map((field) => (
          <TextInput key={field} label={`${t(`courierOrder.newShipment.address.${field}`)}${REQUIRED.has(field) ? " *" : ""}`} maxLength={field === "country" ? 2 : undefined}
            value={copy[field] ?? ""} onChange={(v) => setCopy((c) => ({ ...c, [field]: v }))} />
        ))}
      </div>
      <div className="flex justify-end gap-2">
        <Button variant="ghost" disabled={props.busy} onClick={props.onCancel}>{t("courierOrder.senderBook.cancel")}</Button>
        <Button variant="primary" isLoading={props.busy} disabled={copy.label.trim() === ""} onClick={() => props.onSave(copy)}>{t("courierOrder.senderBook.save")}</Button>
      </div>
    </div>
  );
}
