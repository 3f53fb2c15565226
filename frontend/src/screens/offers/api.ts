// The offers area's commands and the records they exchange.
import { callCommand } from "../../api/commands";
import type { ShipmentChannel } from "../../catalog/platforms";
import type { Money } from "../../lib/money";

export const OFFER_STATUSES = ["active", "on-hold", "sold-out", "draft", "rejected", "sync-error", "ended"] as const;
export type OfferStatus = (typeof OFFER_STATUSES)[number];
export const STATUS_FILTERS = ["all", ...OFFER_STATUSES] as const;
export type OfferStatusFilter = (typeof STATUS_FILTERS)[number];
export type SortFilterStatus = "None" | "Down" | "Up";
export type OfferSyncScope = "active" | "drafts" | "pendingReview" | "ended";

export interface OffersTableFilters {
  price: SortFilterStatus;
  quantity: SortFilterStatus;
  updatedAt: SortFilterStatus;
}

export interface GetOffersParams {
  status: OfferStatusFilter;
  channel: ShipmentChannel[];
  search: string;
  pageSize: number;
  pageIndex: number;
  tableFilters: OffersTableFilters;
}

export interface OfferRow {
  id: number;
  title: string;
  sku: string;
  thumbnailUrl: string | null;
  url: string | null;
  errorMessage: string | null;
  status: OfferStatus | null;
  price: Money;
  quantity: number;
  vatRate: number | null;
  updatedAt: string;
  channel: ShipmentChannel;
  assetsReady: boolean;
}

export interface OffersPageData {
  rows: OfferRow[];
  total: number;
  counts: { byStatus: Partial<Record<OfferStatusFilter, number>> };
}

export interface JobSummary {
  jobId: number;
  done: number;
  total: number;
  updatedAt: string;
}

export interface JobListingRow {
  id: number;
  channel: ShipmentChannel;
  state: string;
  listedAt: string | null;
  offerId?: number | null;
}

export interface JobListingsData {
  listings: JobListingRow[];
  offers: OfferRow[];
}

export interface JobAssetsStatus {
  jobId: number;
  done: number;
  total: number;
  running: boolean;
}

export const COMMON_FIELDS = ["title", "description", "images", "ean", "price", "quantity", "vatRate", "sku"] as const;
export type CommonField = (typeof COMMON_FIELDS)[number];
export type OfferCommonData = Record<CommonField, boolean>;

export interface GetCreateJobParams {
  offerIds: number[];
  commonData: OfferCommonData;
  accounts: ShipmentChannel[];
}

export type BulkPriceRounding = "none" | "ending99" | "whole";
export type BulkOfferEdit =
  | { field: "price"; mode: "percent"; value: number; rounding: BulkPriceRounding }
  | { field: "price"; mode: "delta"; amountMinor: number }
  | { field: "price"; mode: "set"; amountMinor: number }
  | { field: "quantity"; mode: "delta" | "set"; value: number }
  | { field: "title"; value: string };

export interface BulkEditScope {
  kind: "ids";
  ids: number[];
}

export function fetchOffersPage(params: GetOffersParams): Promise<OffersPageData> {
  return callCommand<OffersPageData>("fetch_offers_page_data_by_filters", { params });
}

export function deleteOffers(ids: number[]): Promise<void> {
  return callCommand("offers_delete_offers", { ids });
}

export function createOffer(account: ShipmentChannel): Promise<number> {
  return callCommand<number>("offers_create", { account });
}

export async function loadPendingJobs(): Promise<JobSummary[]> {
  return (await callCommand<JobSummary[]>("offers_load_pending_jobs")) ?? [];
}

export function deleteJob(jobId: number): Promise<void> {
  return callCommand("offers_job_delete", { jobId });
}

export async function loadSyncScopes(platform: string): Promise<OfferSyncScope[]> {
  return (await callCommand<OfferSyncScope[]>("offers_sync_scopes", { platform })) ?? [];
}

export function createJob(params: GetCreateJobParams): Promise<number> {
  return callCommand<number>("offers_job_create", { params });
}

export async function loadJob(jobId: number): Promise<OfferRow[]> {
  return (await callCommand<OfferRow[]>("offers_job_load", { jobId })) ?? [];
}

export function jobAssetsStatus(jobId: number): Promise<JobAssetsStatus> {
  return callCommand<JobAssetsStatus>("offers_job_assets_status", { jobId });
}

export function fetchJobAssets(jobId: number): Promise<void> {
  return callCommand("offers_job_fetch_assets", { jobId });
}

export function jobListings(jobId: number, templateOfferId: number): Promise<JobListingsData> {
  return callCommand<JobListingsData>("offers_job_listings", { jobId, templateOfferId });
}
