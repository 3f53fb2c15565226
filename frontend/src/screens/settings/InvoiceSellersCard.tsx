// The invoice sellers of the settings screen: the list with each seller's KSeF link, an inline form
// to add or edit one, and a delete that asks once more.
import { useState } from "react";
import { Building2, Pencil, Plus, RefreshCw, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { Switch, TextInput } from "../../controls/fields";
import { FailureAlert as Failure } from "../../errors/FailureAlert";
import { isValidNip } from "../../lib/nip";
import type { InvoiceSeller, InvoiceSellerInput } from "../invoices/api";
import { useInvoiceSellers } from "../invoices/formParts";
import { Card } from "./Card";

/** Spaces, dashes and a leading "PL" (any case) dropped. */
export function normaliseSellerNip(text: string): string {
  return text.replace(/[\s-]/g, "").replace(/^pl/i, "");
}

const FIELDS = ["name", "street", "postalCode", "city"] as const;

function SellerForm(props: { seller: InvoiceSeller | null; onSave: (input: InvoiceSellerInput) => Promise<unknown>; onClose: () => void }) {
  const { t } = useTranslation();
  const s = props.seller;
  const [nip, setNip] = useState(s?.nip ?? "");
  const [values, setValues] = useState<Record<(typeof FIELDS)[number], string>>({
    name: s?.name ?? "",
    street: s?.street ?? "",
    postalCode: s?.postalCode ?? "",
    city: s?.city ?? "",
  });
  const [cashMethod, setCashMethod] = useState(s?.cashMethod ?? false);
  const [submitted, setSubmitted] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const normalised = normaliseSellerNip(nip);
  const nipValid = isValidNip(normalised) && /^\d{10}$/.test(normalised);
  const blank = FIELDS.filter((k) => values[k].trim() === "");

  const submit = async () => {
    setSubmitted(true);
    if (!nipValid || blank.length > 0) return;
    setBusy(true);
    setError(null);
    try {
      await props.onSave({
        id: s?.id ?? null,
        nip: normalised,
        name: values.name.trim(),
        street: values.street.trim(),
        postalCode: values.postalCode.trim(),
        city: values.city.trim(),
        cashMethod,
      });
      props.onClose();
    } catch (failure) {
      setError(failure);
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      data-testid="invoice-seller-form"
      className="flex flex-col gap-3 rounded-xl border border-line bg-surface-alt p-4"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <div className="grid gap-3 sm:grid-cols-2">
        <TextInput label={t("settings.invoiceSellers.nip")} inputMode="numeric" value={nip} invalid={submitted && !nipValid} onChange={setNip} />
        <TextInput label={t("settings.invoiceSellers.name")} value={values.name} invalid={submitted && blank.includes("name")} onChange={(name) => setValues({ ...values, name })} />
        <div className="sm:col-span-2">
          <TextInput
            label={t("settings.invoiceSellers.street")}
            value={values.street}
            invalid={submitted && blank.includes("street")}
            onChange={(street) => setValues({ ...values, street })}
          />
        </div>
        <TextInput
          label={t("settings.invoiceSellers.postalCode")}
          value={values.postalCode}
          invalid={submitted && blank.includes("postalCode")}
          onChange={(postalCode) => setValues({ ...values, postalCode })}
        />
        <TextInput label={t("settings.invoiceSellers.city")} value={values.city} invalid={submitted && blank.includes("city")} onChange={(city) => setValues({ ...values, city })} />
      </div>
      <div className="flex items-center justify-between gap-3">
        <span className="text-sm text-body">{t("settings.invoiceSellers.cashMethod")}</span>
        <Switch label={t("settings.invoiceSellers.cashMethod")} checked={cashMethod} onChange={setCashMethod} />
      </div>
      {submitted && !nipValid && (
        <p role="alert" className="text-sm text-danger-fg">
          {t("settings.invoiceSellers.invalidNip")}
        </p>
      )}
      {submitted && nipValid && blank.length > 0 && (
        <p role="alert" className="text-sm text-danger-fg">
          {t("settings.invoiceSellers.required")}
        </p>
      )}
      <Failure failure={error} />
      <div className="flex justify-end gap-2">
        <Button variant="ghost" disabled={busy} onClick={props.onClose}>
          {t("settings.invoiceSellers.cancel")}
        </Button>
        <Button variant="primary" type="submit" isLoading={busy}>
          {t("settings.invoiceSellers.save")}
        </Button>
      </div>
    </form>
  );
}

export function InvoiceSellersCard() {
  const { t } = useTranslation();
  const { sellers, error, save, remove } = useInvoiceSellers();
  const [editing, setEditing] = useState<number | "new" | null>(null);
  const [arming, setArming] = useState<number | null>(null);
  const [deleteError, setDeleteError] = useState<unknown>(null);

  const deleteSeller = async (id: number) => {
    setDeleteError(null);
    try {
      await remove(id);
      setArming(null);
    } catch (failure) {
      setDeleteError(failure);
    }
  };

  return (
    <Card
      testId="invoice-sellers"
      title={t("settings.invoiceSellers.title")}
      hint={t("settings.invoiceSellers.hint")}
      action={
        <Button size="sm" variant="outline" icon={Plus} onClick={() => setEditing("new")}>
          {t("settings.invoiceSellers.add")}
        </Button>
      }
    >
      {error !== undefined && <Failure failure={error} />}
      {sellers === null && error === undefined && <RefreshCw size={16} className="animate-spin text-faint" aria-hidden />}
      {sellers?.length === 0 && editing !== "new" && <p className="text-sm text-muted">{t("settings.invoiceSellers.empty")}</p>}
      {editing === "new" && <SellerForm seller={null} onSave={save} onClose={() => setEditing(null)} />}
      {sellers && sellers.length > 0 && (
        <ul className="flex flex-col divide-y divide-line rounded-xl border border-line">
          {sellers.map((seller) =>
            editing === seller.id ? (
              <li key={seller.id} className="p-2">
                <SellerForm seller={seller} onSave={save} onClose={() => setEditing(null)} />
              </li>
            ) : (
              <li key={seller.id} className="flex items-start gap-3 px-3 py-2">
                <Building2 size={18} className="mt-0.5 shrink-0 text-muted" aria-hidden />
                <div className="min-w-0 flex-1 text-sm">
                  <p className="font-medium text-strong">{seller.name}</p>
                  <p className="text-muted">
                    {`${t("settings.invoiceSellers.nip")} ${seller.nip} · ${seller.street}, ${seller.postalCode} ${seller.city}`}
                  </p>
                  <p className={seller.ksefConnected ? "text-success-fg" : "text-warning-fg"}>
                    {seller.ksefConnected ? t("settings.invoiceSellers.ksefConnected") : t("settings.invoiceSellers.ksefMissing")}
                  </p>
                </div>
                {arming === seller.id ? (
                  <span className="flex gap-1">
                    <Button size="sm" variant="ghost" onClick={() => setArming(null)}>
                      {t("settings.invoiceSellers.cancel")}
                    </Button>
                    <Button size="sm" variant="danger" onClick={() => void deleteSeller(seller.id)}>
                      {t("settings.invoiceSellers.deleteConfirm")}
                    </Button>
                  </span>
                ) : (
                  <span className="flex gap-1">
                    <Button
                      size="sm"
                      variant="ghost"
                      icon={Pencil}
                      iconPosition="only"
                      aria-label={t("settings.invoiceSellers.edit")}
                      title={t("settings.invoiceSellers.edit")}
                      onClick={() => setEditing(seller.id)}
                    />
                    <Button
                      size="sm"
                      variant="ghost"
                      icon={Trash2}
                      iconPosition="only"
                      aria-label={t("settings.invoiceSellers.delete")}
                      title={t("settings.invoiceSellers.delete")}
                      onClick={() => setArming(seller.id)}
                    />
                  </span>
                )}
              </li>
            ),
          )}
        </ul>
      )}
      <Failure failure={deleteError} />
    </Card>
  );
}
