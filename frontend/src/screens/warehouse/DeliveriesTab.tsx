// The deliveries tab: goods received from suppliers, accepted (once, by its idempotency key),
// corrected and reverted.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Plus, Trash2 } from "lucide-react";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Pagination } from "../../controls/Pagination";
import { SearchInput, TextInput } from "../../controls/fields";
import { FailureAlert } from "../../errors/FailureAlert";
import { formatDate } from "../../lib/format";
import { StorageKeys } from "../../lib/storage";
import { usePersistentState, useSessionState } from "../../lib/usePersistentState";
import {
  acceptDelivery,
  correctDelivery,
  deliveriesPage,
  revertDelivery,
  saveDeliveryDraft,
  type DateSort,
  type DeliveryRow,
  type DeliveryStatusFilter,
  type ProductBrief,
} from "./api";
import { Badge, DialogFrame, ProductPickerDialog, Segmented, Thumb, useSubmit } from "./parts";
import { AcceptKey, deliveryDraft, deliveryInvalid, deliveryValid, lastPageIndex, mergePickedLines, type DeliveryForm } from "./rules";
import { programDateText } from "../../lib/programClock";

const PAGE_SIZES = [20, 50, 100];

export default function DeliveriesTab() {
  const { t, i18n } = useTranslation();
  const [pageSize, setPageSize] = usePersistentState(StorageKeys.deliveriesPageSize, 20);
  const [filters, setFilters] = useSessionState<{ status: DeliveryStatusFilter; sort: DateSort; pageIndex: number }>(
    StorageKeys.deliveriesFilters,
    { status: "received", sort: "newest", pageIndex: 0 },
  );
  const [text, setText] = useState("");
  const [reload, setReload] = useState(0);
  const [editing, setEditing] = useState<{ delivery: DeliveryRow | null; correction: boolean } | null>(null);
  const [reverting, setReverting] = useState<DeliveryRow | null>(null);
  const submit = useSubmit();
  const page = useKeyedFetch({ search: text.trim(), status: filters.status, sort: filters.sort, pageIndex: filters.pageIndex, pageSize }, deliveriesPage, reload);
  const [shown, setShown] = useState<{ rows: DeliveryRow[]; total: number }>({ rows: [], total: 0 });
  useEffect(() => {
    if (!page.value) return;
    setShown(page.value);
    const last = lastPageIndex(page.value.total, pageSize);
    if (filters.pageIndex > last) setFilters((f) => ({ ...f, pageIndex: last }));
  }, [page.value]); // eslint-disable-line react-hooks/exhaustive-deps
  const done = () => {
    setEditing(null);
    setReverting(null);
    setReload((n) => n + 1);
  };
  const badge = (status: DeliveryRow["status"]) => {
    const tone = { draft: "muted", received: "success", reverted: "danger", corrected: "warning" } as const;
    return <Badge tone={tone[status]}>{t(`warehouse.deliveries.badge.${status}`)}</Badge>;
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-end gap-3">
        <div className="w-72">
          <SearchInput
            label={t("warehouse.deliveries.search")}
            placeholder={t("warehouse.deliveries.searchPlaceholder")}
            value={text}
            onChange={(value) => {
              setText(value);
              setFilters((f) => ({ ...f, pageIndex: 0 }));
            }}
          />
        </div>
        <Segmented
          label={t("warehouse.deliveries.status")}
          value={filters.status}
          options={(["received", "draft", "canceled"] as const).map((v) => ({ value: v, label: t(`warehouse.deliveries.filter.${v}`) }))}
          onChange={(status) => setFilters((f) => ({ ...f, status, pageIndex: 0 }))}
        />
        <Segmented
          label={t("warehouse.deliveries.sort")}
          value={filters.sort}
          options={(["newest", "oldest"] as const).map((v) => ({ value: v, label: t(`warehouse.deliveries.sortValue.${v}`) }))}
          onChange={(sort) => setFilters((f) => ({ ...f, sort, pageIndex: 0 }))}
        />
        <div className="ml-auto">
          <Button
            variant="primary"
            icon={Plus}
            onClick={() => {
              submit.setError(null);
              setEditing({ delivery: null, correction: false });
            }}
          >
            {t("warehouse.deliveries.add")}
          </Button>
        </div>
      </div>
      <FailureAlert failure={page.error} />
      <div className="overflow-x-auto rounded-xl border border-line bg-surface">
        <table className="w-full min-w-[700px] table-fixed text-sm">
          <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
            <tr>
              <th className="w-[16%] px-3 py-2">{t("warehouse.deliveries.columns.date")}</th>
              <th className="w-[38%] px-3 py-2">{t("warehouse.deliveries.columns.supplier")}</th>
              <th className="w-[18%] px-3 py-2">{t("warehouse.deliveries.columns.status")}</th>
              <th className="w-[28%] px-3 py-2">
                <span className="sr-only">{t("warehouse.deliveries.columns.actions")}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {shown.rows.length === 0 && page.value && (
              <tr>
                <td colSpan={4} className="px-3 py-12 text-center text-muted">
                  {t("warehouse.deliveries.empty")}
                </td>
              </tr>
            )}
            {shown.rows.map((d) => (
              <tr key={d.id} className="border-b border-line last:border-0">
                <td className="px-3 py-2 tabular-nums">{formatDate(d.date, i18n.language) || d.date}</td>
                <td className="truncate px-3 py-2 text-strong" title={d.supplier}>
                  {d.supplier}
                </td>
                <td className="px-3 py-2">{badge(d.status)}</td>
                <td className="px-3 py-2">
                  <span className="flex justify-end gap-2">
                    {d.status === "draft" && (
                      <Button size="sm" variant="outline" onClick={() => setEditing({ delivery: d, correction: false })}>
                        {t("warehouse.deliveries.edit")}
                      </Button>
                    )}
                    {(d.status === "received" || d.status === "corrected") && (
                      <>
                        <Button size="sm" variant="outline" onClick={() => setEditing({ delivery: d, correction: true })}>
                          {t("warehouse.deliveries.correct")}
                        </Button>
                        <Button
                          size="sm"
                          variant="danger"
                          onClick={() => {
                            submit.setError(null);
                            setReverting(d);
                          }}
                        >
                          {t("warehouse.deliveries.revert")}
                        </Button>
                      </>
                    )}
                  </span>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <Pagination
        total={shown.total}
        pageSize={pageSize}
        pageSizeOptions={PAGE_SIZES}
        pageIndex={filters.pageIndex}
        onPageIndexChange={(pageIndex) => setFilters((f) => ({ ...f, pageIndex }))}
        onPageSizeChange={(size) => {
          setPageSize(size);
          setFilters((f) => ({ ...f, pageIndex: 0 }));
        }}
      />
      {editing && <DeliveryDialog delivery={editing.delivery} correction={editing.correction} onClose={() => setEditing(null)} onDone={done} />}
      <Modal open={reverting !== null} label={t("warehouse.deliveries.revertDialog.title")} onClose={() => !submit.busy && setReverting(null)}>
        {reverting && (
          <DialogFrame
            title={t("warehouse.deliveries.revertDialog.title")}
            footer={
              <>
                <Button variant="ghost" onClick={() => setReverting(null)}>
                  {t("warehouse.deliveries.revertDialog.cancel")}
                </Button>
                <Button variant="danger" isLoading={submit.busy} onClick={() => void submit.run(() => revertDelivery(reverting.id), done)}>
                  {t("warehouse.deliveries.revertDialog.confirm")}
                </Button>
              </>
            }
          >
            <p className="text-sm text-body">
              {t("warehouse.deliveries.revertDialog.body", { supplier: reverting.supplier, date: formatDate(reverting.date, i18n.language) || reverting.date })}
            </p>
            <p className="text-sm text-warning-fg">{t("warehouse.deliveries.revertDialog.warning")}</p>
            <FailureAlert failure={submit.error} />
          </DialogFrame>
        )}
      </Modal>
    </div>
  );
}

function DeliveryDialog(props: { delivery: DeliveryRow | null; correction: boolean; onClose: () => void; onDone: () => void }) {
  const { t } = useTranslation();
  const d = props.delivery;
  const [form, setForm] = useState<DeliveryForm>(() => ({
    supplier: d?.supplier ?? "",
    date: d?.date ?? programDateText(),
    lines: (d?.lines ?? []).map((l) => ({ productId: l.productId, quantity: String(l.quantity) })),
  }));
  const [products, setProducts] = useState<Map<number, ProductBrief | null>>(
    () => new Map((d?.lines ?? []).map((l) => [l.productId, l.product])),
  );
  const [picking, setPicking] = useState(false);
  const [tried, setTried] = useState(false);
  const key = useRef(new AcceptKey());
  const submit = useSubmit();
  const edit = (change: Partial<DeliveryForm>) => {
    key.current.discard();
    setForm((f) => ({ ...f, ...change }));
  };
  const invalid = deliveryInvalid(form);
  const title = props.correction
    ? t("warehouse.deliveries.dialog.correctTitle")
    : d
      ? t("warehouse.deliveries.dialog.draftTitle")
      : t("warehouse.deliveries.dialog.newTitle");
  const attempt = (command: () => Promise<unknown>) => {
    setTried(true);
    if (!deliveryValid(form)) return;
    void submit.run(command, props.onDone);
  };
  const deleted = new Set([...products].filter(([, p]) => p === null).map(([id]) => id));
  return (
    <Modal open label={title} onClose={() => !picking && !submit.busy && props.onClose()}>
      <DialogFrame
        title={title}
        footer={
          <>
            <Button variant="ghost" onClick={props.onClose}>
              {t("warehouse.deliveries.dialog.cancel")}
            </Button>
            {!props.correction && (
              <Button variant="outline" disabled={submit.busy} onClick={() => attempt(() => saveDeliveryDraft(d?.id ?? null, deliveryDraft(form)))}>
                {t("warehouse.deliveries.dialog.saveDraft")}
              </Button>
            )}
            <Button
              variant="primary"
              isLoading={submit.busy}
              onClick={() =>
                attempt(() =>
                  props.correction && d
                    ? correctDelivery(d.id, deliveryDraft(form))
                    : acceptDelivery(d?.id ?? null, deliveryDraft(form), key.current.take()),
                )
              }
            >
              {props.correction ? t("warehouse.deliveries.dialog.acceptCorrection") : t("warehouse.deliveries.dialog.accept")}
            </Button>
          </>
        }
      >
        <div className="grid grid-cols-2 gap-3">
          <div
            ref={(el) => {
              if (el && !el.dataset.focused) {
                el.dataset.focused = "1";
                el.querySelector("input")?.focus();
              }
            }}
          >
            <TextInput label={t("warehouse.deliveries.dialog.supplier")} value={form.supplier} onChange={(supplier) => edit({ supplier })} invalid={tried && invalid.supplier} />
          </div>
          <TextInput type="date" label={t("warehouse.deliveries.dialog.date")} value={form.date} onChange={(date) => edit({ date })} invalid={tried && invalid.date} />
        </div>
        <section className="flex flex-col gap-2">
          <div className="flex items-center justify-between">
            <h3 className={`text-sm font-semibold ${tried && invalid.lines ? "text-danger-fg" : "text-strong"}`}>{t("warehouse.deliveries.dialog.products")}</h3>
            <Button size="sm" variant="outline" icon={Plus} onClick={() => setPicking(true)}>
              {t("warehouse.deliveries.dialog.addProducts")}
            </Button>
          </div>
          {form.lines.length === 0 && <p className="text-sm text-muted">{t("warehouse.deliveries.dialog.noLines")}</p>}
          {form.lines.map((line, i) => {
            const p = products.get(line.productId) ?? null;
            return (
              <div key={line.productId} className="flex items-center gap-3">
                <Thumb src={p?.thumbnailUrl} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm text-strong">{p ? p.name : t("warehouse.deliveries.dialog.deleted")}</span>
                  {p && <span className="block truncate text-xs text-muted">{[p.ean, p.sku].filter(Boolean).join(" · ")}</span>}
                </span>
                <div className="w-24">
                  <TextInput
                    aria-label={`${t("warehouse.deliveries.dialog.quantity")}: ${p?.name ?? line.productId}`}
                    value={line.quantity}
                    inputMode="numeric"
                    invalid={tried && invalid.quantities.has(i)}
                    onChange={(quantity) => edit({ lines: form.lines.map((l, j) => (j === i ? { ...l, quantity } : l)) })}
                  />
                </div>
                <Button
                  size="sm"
                  variant="ghost"
                  iconPosition="only"
                  icon={Trash2}
                  aria-label={t("warehouse.deliveries.dialog.removeLine")}
                  onClick={() => edit({ lines: form.lines.filter((_, j) => j !== i) })}
                />
              </div>
            );
          })}
        </section>
        <p className="text-xs text-muted">{t("warehouse.deliveries.dialog.note")}</p>
        <FailureAlert failure={submit.error} />
      </DialogFrame>
      <ProductPickerDialog
        open={picking}
        title={t("warehouse.deliveries.dialog.pickerTitle")}
        selected={form.lines.map((l) => products.get(l.productId)).filter((p): p is ProductBrief => !!p)}
        onClose={() => setPicking(false)}
        onConfirm={(picked) => {
          setProducts((m) => {
            const next = new Map(m);
            for (const p of picked) next.set(p.id, p);
            return next;
          });
          edit({ lines: mergePickedLines(form.lines, deleted, picked.map((p) => p.id)) });
          setPicking(false);
        }}
      />
    </Modal>
  );
}
