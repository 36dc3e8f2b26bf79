-- Roles and the caller's identity as a hosted backend of this kind provides
-- them. On a hosted deployment all of this already exists and is left alone;
-- on a local server it is created here, with the least the procedures need.

do $$
begin
  if not exists (select from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
end
$$;

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

-- The accounts the access tokens' "sub" claims name.
create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  email text unique,
  raw_user_meta_data jsonb not null default '{}',
  email_confirmed_at timestamptz,
  created_at timestamptz not null default now()
);
alter table auth.users enable row level security;

do $$
begin
  if to_regprocedure('auth.jwt()') is null then
    -- The verified claims of the request, set per transaction by the REST layer.
    create function auth.jwt() returns jsonb
      language sql stable
      as $f$ select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb $f$;
  end if;
  if to_regprocedure('auth.uid()') is null then
    create function auth.uid() returns uuid
      language sql stable
      as $f$ select nullif(auth.jwt() ->> 'sub', '')::uuid $f$;
  end if;
  if to_regprocedure('auth.role()') is null then
    create function auth.role() returns text
      language sql stable
      as $f$ select auth.jwt() ->> 'role' $f$;
  end if;
end
$$;
grant execute on function auth.jwt(), auth.uid(), auth.role() to anon, authenticated, service_role;

-- Short queries over a known schema: compiling them costs more than it saves.
do $$ begin execute format('alter database %I set jit = off', current_database()); end $$;

-- Contrib extensions live in their own schema, as on a hosted database.
create schema if not exists extensions;
grant usage on schema extensions to anon, authenticated, service_role;
create extension if not exists pg_trgm with schema extensions;

-- Our own helpers and the tables that only procedures touch: not exposed.
create schema private;
revoke all on schema private from public;
grant usage on schema private to authenticated, service_role;

-- Texts compared the way people type them: lower case, Greek accents and
-- final sigma folded.
create function private.fold(t text) returns text
  language sql immutable parallel safe
  as $$ select translate(lower(t), 'άέήίϊΐόύϋΰώς', 'αεηιιιουυυωσ') $$;

-- The signed-in caller, or a refusal.
create function private.caller() returns uuid
  language plpgsql stable
  as $$
declare
  id uuid := auth.uid();
begin
  if id is null then
    raise exception 'Not signed in' using errcode = '42501';
  end if;
  return id;
end
$$;
