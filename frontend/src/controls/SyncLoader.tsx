import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";

const ROW = [
  [4, 8],
  [10, 8],
  [16, 8],
];
const TRIANGLE = [
  [10, 3],
  [14.33, 10.5],
  [5.67, 10.5],
];

/** Three dots that switch between a bouncing row and an orbiting triangle every 10 s. */
export function SyncLoader() {
  const [orbit, setOrbit] = useState(false);
  useEffect(() => {
    const timer = setInterval(() => setOrbit((o) => !o), 10000);
    return () => clearInterval(timer);
  }, []);
  const places = orbit ? TRIANGLE : ROW;
  return (
    <span className={`sync-dots ${orbit ? "sync-dots--orbit" : "sync-dots--bounce"}`} aria-hidden>
      {places.map(([left, top], i) => (
        <span key={i} className="sync-dot" style={{ left, top }}>
          <span className="sync-dot-core" style={{ animationDelay: `${i * 0.18}s` }} />
        </span>
      ))}
    </span>
  );
}

/** The loader with a message that advances every 2.6 s through "<prefix>.0" … "<prefix>.<count-1>". */
export function SyncLoaderMessage(props: { keyPrefix: string; count: number }) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setIndex((i) => (i + 1) % Math.max(1, props.count)), 2600);
    return () => clearInterval(timer);
  }, [props.count]);
  return (
    <span className="inline-flex items-center gap-2 text-sm text-muted">
      <SyncLoader />
      <span key={index} className="sync-message" role="status">
        {t(`${props.keyPrefix}.${index}`)}
      </span>
    </span>
  );
}
